// The disk's system partition as the analysis and the staging mount it.
#ifndef UPDATER_MOUNT_MOUNT_H
#define UPDATER_MOUNT_MOUNT_H

namespace updt {

// Mounts the disk's system partition at "/tmpRoot"; logs and returns false when it cannot.
// UPDTUmount(UPDT_ROOT_MOUNT) takes it down again.
bool MountDiskSystem();

}  // namespace updt

#endif
