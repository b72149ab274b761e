// Pieces the analysis and the disk check share.
#ifndef UPDATER_ANALYZE_ANALYZE_INTERNAL_H
#define UPDATER_ANALYZE_ANALYZE_INTERNAL_H

namespace updt {

// Mounts the disk's system partition at "/tmpRoot"; logs and returns false when it cannot.
bool MountDiskSystem();

}  // namespace updt

#endif
