/*
 * Formats a loop device as NTFS and mounts it at dir, throwing if either command fails.
 */
#include "ntfs_volume.h"

#include <sys/mount.h>

#include <stdexcept>

namespace tarvtest {

NtfsVolume::NtfsVolume(const std::string &dir, uint64_t sizeBytes) : disk_(sizeBytes), dir_(dir)
{
    RunResult r = Run({"/sbin/mkntfs", "-F", "-Q", "-q", disk_.path()});
    if (r.status != 0)
        throw std::runtime_error("mkntfs failed: " + r.err);
    MakeDirs(dir);
    r = Run({"/bin/ntfs-3g", disk_.path(), dir});
    if (r.status != 0)
        throw std::runtime_error("ntfs-3g failed: " + r.err);
}

// The body runs before disk_ is destroyed, so the unmount precedes the device's teardown.
NtfsVolume::~NtfsVolume() { umount2(dir_.c_str(), 0); }

}  // namespace tarvtest
