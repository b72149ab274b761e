/*
 * Builds the /dev path of a numbered partition from the name that TARVDiskDevicePartitionNameGet
 * finds; partition numbers start at 1.
 */
#include <syslog.h>

#include <cstdio>

#include "tarv/disk.h"
#include "tarv/error.h"

int TARVDiskDevicePartitionPathGet(const char *szDisk, int partNo, char *szBuf, int cbBuf)
{
    if (cbBuf <= 0 || szBuf == nullptr || szDisk == nullptr || partNo < 1) {
        syslog(LOG_ERR, "%s:%d out put szPartitionPath can not be NULL and path length can't be zero",
               __FILE_NAME__, __LINE__);
        return -1;
    }
    char name[32];
    if (TARVDiskDevicePartitionNameGet(szDisk, partNo, name, sizeof(name)) != 0) {
        syslog(LOG_ERR, "%s:%d fail to get device partition name", __FILE_NAME__, __LINE__);
        return -1;
    }
    const int n = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s/%s", "/dev", name);
    // snprintf returns the length it needed, without the terminator: "/dev/sda3" has 9 characters,
    // so a buffer of 9 is refused and 10 is enough.
    if (n < 0 || n >= cbBuf) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return 0;
}
