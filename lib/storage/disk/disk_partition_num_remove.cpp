/*
 * Cuts a path at its first digit, 0 included: "/dev/sdb3" becomes "/dev/sdb".
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/disk.h"

int TARVDiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath)
{
    if (szPartPath == nullptr || szDiskPath == nullptr || cbDiskPath <= 0) {
        TARV_LOG(LOG_DEBUG, "Bad parameters");
        return -1;
    }
    const size_t len = strlen(szPartPath);
    // The buffer must hold the uncut path: for "sda1" four bytes are refused although "sda" would
    // fit.
    if (static_cast<size_t>(cbDiskPath) <= len) {
        TARV_LOG(LOG_ERR, "buffer size of szDiskPath should be longer than string length of szPartPath");
        return -1;
    }
    const size_t cut = strcspn(szPartPath, "0123456789");
    memcpy(szDiskPath, szPartPath, cut);
    szDiskPath[cut] = '\0';
    return 0;
}
