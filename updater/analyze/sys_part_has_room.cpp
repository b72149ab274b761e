/*
 * Tells whether the system partition is big enough for an extracted patch plus a fixed margin. It
 * compares the partition's whole size, not its free space. A size that cannot be learned answers
 * 0, the same as too little room.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <syslog.h>

#include <cstdint>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/partition.h"
#include "updater/updater.h"

namespace {

constexpr int64_t kRoomMarginKB = 10240;
constexpr uint32_t kResizeablePartKB = 361431;
constexpr char kRaidSystemDevice[] = "/dev/md0";

// The system partition's size in KB, or false when it cannot be learned.
bool SystemPartitionKB(uint32_t &kb)
{
    if (TLIBCConfSupportRaid()) {
        tarv::UniqueFd fd(open(kRaidSystemDevice, O_RDONLY | O_CLOEXEC));
        if (!fd) {
            TARV_LOG(LOG_ERR, "Failed to open [%s]", kRaidSystemDevice);
            return false;
        }
        uint64_t bytes = 0;
        if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
            TARV_LOG(LOG_ERR, "Failed to ioctl get size [BLKGETSIZE64]");
            return false;
        }
        kb = static_cast<uint32_t>(bytes / 1024);
        return true;
    }
    long long sectors = RCPartitionConfigs(1, "/dev/hda", nullptr, nullptr);
    if (sectors < 0) {
        TARV_LOG(LOG_ERR, "RCPartitionConfigs(/dev/hda1) failed");
        return false;
    }
    // A resizeable layout is judged by a fixed size, not its present one: 273042 sectors of 512
    // bytes are 136521 KB, yet 361431 is used when the layout qualifies.
    kb = UPDTSysPartIsResizeable(static_cast<uint64_t>(sectors)) ? kResizeablePartKB
                                                                  : static_cast<uint32_t>(sectors / 2);
    return true;
}

}  // namespace

int UPDTSysPartHasRoom(int64_t extractKB)
{
    uint32_t partKB = 0;
    if (!SystemPartitionKB(partKB))
        return 0;
    const long long required = extractKB + kRoomMarginKB;
    // An exact fit passes: with 361431 KB the largest extractKB accepted is 351191.
    if (required > static_cast<long long>(partKB)) {
        TARV_LOG(LOG_ERR, "System Partition is not sufficient. (%lu < %lld)",
                 static_cast<unsigned long>(partKB), required);
        return 0;
    }
    return 1;
}
