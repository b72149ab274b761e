// Pieces the analysis and the disk check share.
#ifndef UPDATER_ANALYZE_INT_H
#define UPDATER_ANALYZE_INT_H

namespace updt {

// Mounts the disk's system partition at "/tmpRoot"; logs and returns false when it cannot.
bool MountDiskSystem();

}  // namespace updt

#endif
