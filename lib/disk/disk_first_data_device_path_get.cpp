/*
 * Gives the path of the first data device: "/dev/md2" where RAID is supported, otherwise
 * "/dev/sda3".
 */
#include <syslog.h>

#include <cstdio>

#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/error.h"

int TARVDiskFirstDataDevicePathGet(char *szDevPath, int cbDevPath)
{
    if (szDevPath == nullptr || cbDevPath <= 0) {
        syslog(LOG_ERR, "%s:%d out put szDevPath can not be NULL and path length can't be zero", __FILE_NAME__,
               __LINE__);
        return -1;
    }
    const int n = TLIBCConfSupportRaid() ? snprintf(szDevPath, static_cast<size_t>(cbDevPath), "/dev/md2")
                                         : snprintf(szDevPath, static_cast<size_t>(cbDevPath), "%s/%sa3", "/dev", "sd");
    // An equal length already means a cut text, as the terminator needs a byte: "/dev/md2" takes a
    // buffer of 9.
    if (n < 0 || n >= cbDevPath) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return 0;
}
