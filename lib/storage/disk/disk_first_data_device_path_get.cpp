/*
 * Gives the path of the first data device as fixed text: "/dev/md2" where the configuration
 * supports RAID, otherwise "/dev/sda3". Nothing checks that the device exists. The caller's buffer
 * needs 9 or 10 bytes, the NUL included.
 */
#include <syslog.h>

#include <cstdio>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/error.h"

int TARVDiskFirstDataDevicePathGet(char *szDevPath, int cbDevPath)
{
    if (szDevPath == nullptr || cbDevPath <= 0) {
        TARV_LOG(LOG_ERR, "out put szDevPath can not be NULL and path length can't be zero");
        return -1;
    }
    const int n = TLIBCConfSupportRaid() ? snprintf(szDevPath, static_cast<size_t>(cbDevPath), "/dev/md2")
                                         : snprintf(szDevPath, static_cast<size_t>(cbDevPath), "%s/%sa3", "/dev", "sd");
    if (n < 0 || n >= cbDevPath) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return 0;
}
