/*
 * Builds a heap record for one disk: location from the given path, then size, model and
 * temperature from the whole-disk node. A result of 1 hands the record to the caller, who releases
 * it with TARVDiskInfoFree. With 0 (a node without a device) or -1 nothing is handed over.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <syslog.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/smartctl.h"

int TARVDiskInfoGet(const char *szPath, DISK_INFO **ppInfo)
{
    if (szPath == nullptr || ppInfo == nullptr) {
        TARV_LOG(LOG_ERR, "bad paramters");
        return -1;
    }
    auto *info = static_cast<DISK_INFO *>(calloc(1, sizeof(DISK_INFO)));
    if (info == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to calloc for %s, errno=%m", szPath);
        return -1;
    }
    // Once the record exists, each early return goes through here so that it is freed.
    auto fail = [info](int ret) {
        TARVDiskInfoFree(info);
        return ret;
    };
    if (TARVDiskPathParse(szPath, &info->location) != 0) {
        TARV_LOG(LOG_ERR, "Failed to parse disk path %s", szPath);
        return fail(-1);
    }
    // Dropping the partition digits makes the size that of the whole disk: "sda1" and "/dev/sda1"
    // both lead to "/dev/sda".
    char disk[128];
    if (TARVDiskPartitionNumRemove(szPath, disk, sizeof(disk)) != 0)
        return fail(-1);
    const int n = snprintf(info->szDevPath, sizeof(info->szDevPath), "%s%s",
                           strncmp(disk, "/dev", 4) == 0 ? "" : "/dev/", disk);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(info->szDevPath))
        return fail(-1);

    tarv::UniqueFd fd(open(info->szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENXIO)
            return fail(0);
        TARV_LOG(LOG_ERR, "Failed to open %s, errno=%m", info->szDevPath);
        return fail(-1);
    }
    uint64_t bytes = 0;
    if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
        TARV_LOG(LOG_ERR, "Failed to ioctl %s, errno=%m", info->szDevPath);
        return fail(-1);
    }
    // Closed first because the model query opens the same node itself.
    fd.reset();
    // A disk without a readable model is still reported, with an empty string.
    if (TARVDiskLnxDiskGetModel(info->szDevPath, info->szModel, sizeof(info->szModel)) != 0)
        info->szModel[0] = '\0';
    // Rounds down to whole sectors; the mask works only while DISK_SECTOR_SIZE is a power of two.
    info->ullSize = bytes & ~static_cast<uint64_t>(DISK_SECTOR_SIZE - 1);
    info->temperature = TARVDiskTemperatureGet(info->szDevPath);
    *ppInfo = info;
    return 1;
}
