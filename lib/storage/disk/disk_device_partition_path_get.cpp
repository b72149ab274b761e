/*
 * Builds a partition's full device path by putting "/dev/" before the name from
 * TARVDiskDevicePartitionNameGet, whose refusals therefore apply here too. Both "sda" and
 * "/dev/sda" with partition 3 give "/dev/sda3", which needs a buffer of 10 bytes.
 */
#include <syslog.h>

#include <cstdio>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"

int TARVDiskDevicePartitionPathGet(const char *szDisk, int partNo, char *szBuf, int cbBuf)
{
    if (cbBuf <= 0 || szBuf == nullptr || szDisk == nullptr || partNo < 1) {
        TARV_LOG(LOG_ERR, "out put szPartitionPath can not be NULL and path length can't be zero");
        return -1;
    }
    char name[32];
    if (TARVDiskDevicePartitionNameGet(szDisk, partNo, name, sizeof(name)) != 0) {
        TARV_LOG(LOG_ERR, "fail to get device partition name");
        return -1;
    }
    const int n = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s/%s", "/dev", name);
    if (n < 0 || n >= cbBuf) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return 0;
}
