// Steps shared by the disk functions.
#ifndef TARV_LIB_DISK_INTERNAL_H
#define TARV_LIB_DISK_INTERNAL_H

#include <string>
#include <vector>

#include "tarv/disk.h"

namespace tarv::disk {

// The "/sys/block" entries of a port class, in sorted order: 0 with the names (and
// *pMatched telling whether the pattern matched any entry at all), or -1 after logging
// why the class cannot be listed.
int PortClassNames(DISK_PORT_TYPE type, std::vector<std::string> &names, bool *pMatched = nullptr);

// The progress file of the live copy on a device ("/dev/sdb" or "sdb"): 0 with its path
// (cut to pathSize when a buffer is given) and the copy's pid (when asked for), -1 when
// no copy of the device runs. Files of copies that are gone are removed.
int DiskDDFileFind(const char *device, char *path, int pathSize, int *pid);

}  // namespace tarv::disk

#endif
