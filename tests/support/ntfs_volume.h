// Test support: a real NTFS volume, a loop image made with mkntfs and mounted with
// ntfs-3g (a FUSE mount, which the file-system query reports as ntfs). Unmounted and
// detached when the object goes.
#ifndef TARV_TESTS_SUPPORT_NTFS_VOLUME_H
#define TARV_TESTS_SUPPORT_NTFS_VOLUME_H

#include <cstdint>
#include <string>

#include "tarv_test.h"

namespace tarvtest {

class NtfsVolume {
public:
    explicit NtfsVolume(const std::string &dir, uint64_t sizeBytes = 16ULL << 20);
    ~NtfsVolume();
    NtfsVolume(const NtfsVolume &) = delete;
    NtfsVolume &operator=(const NtfsVolume &) = delete;
    const std::string &dir() const { return dir_; }

private:
    LoopDevice disk_;
    std::string dir_;
};

}  // namespace tarvtest

#endif
