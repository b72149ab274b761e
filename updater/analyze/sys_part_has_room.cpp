#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <syslog.h>

#include <cstdint>

#include "common/fd.h"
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
            syslog(LOG_ERR, "%s:%d Failed to open [%s]", __FILE_NAME__, __LINE__, kRaidSystemDevice);
            return false;
        }
        uint64_t bytes = 0;
        if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
            syslog(LOG_ERR, "%s:%d Failed to ioctl get size [BLKGETSIZE64]", __FILE_NAME__, __LINE__);
            return false;
        }
        kb = static_cast<uint32_t>(bytes / 1024);
        return true;
    }
    long long sectors = RCPartitionConfigs(1, "/dev/hda", nullptr, nullptr);
    if (sectors < 0) {
        syslog(LOG_ERR, "%s:%d RCPartitionConfigs(/dev/hda1) failed", __FILE_NAME__, __LINE__);
        return false;
    }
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
    if (required > static_cast<long long>(partKB)) {
        syslog(LOG_ERR, "%s:%d System Partition is not sufficient. (%lu < %lld)", __FILE_NAME__, __LINE__,
               static_cast<unsigned long>(partKB), required);
        return 0;
    }
    return 1;
}
