/*
 * Cuts a partition path at its first digit, so "/dev/sda3" becomes "/dev/sda"; a path without
 * digits is copied whole.
 */
#include <syslog.h>

#include <cstring>

#include "tarv/disk.h"

int TARVDiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath)
{
    if (szPartPath == nullptr || szDiskPath == nullptr || cbDiskPath <= 0) {
        syslog(LOG_DEBUG, "%s:%d Bad parameters", __FILE_NAME__, __LINE__);
        return -1;
    }
    const size_t len = strlen(szPartPath);
    // The buffer is measured against the uncut path: "/dev/sda3" needs 10 bytes, although the
    // result takes 9.
    if (static_cast<size_t>(cbDiskPath) <= len) {
        syslog(LOG_ERR, "%s:%d buffer size of szDiskPath should be longer than string length of szPartPath",
               __FILE_NAME__, __LINE__);
        return -1;
    }
    const size_t cut = strcspn(szPartPath, "0123456789");
    memcpy(szDiskPath, szPartPath, cut);
    szDiskPath[cut] = '\0';
    return 0;
}
