/*
 * Copies a disk's model string from sysfs into the caller's buffer, returning 0, or -1 on failure.
 * The device is opened first although nothing is read from it, so a node that cannot be opened
 * fails before sysfs is consulted.
 */
#include <fcntl.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/disk.h"

int TARVDiskLnxDiskGetModel(const char *szDevPath, char *szBuf, int cbBuf)
{
    if (szDevPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TARV_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    tarv::UniqueFd dev(open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!dev) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "Failed to open %s. %d (%s)", szDevPath, err, strerror(err));
        return -1;
    }
    // "/dev/sda" leads to "/sys/block/sda/device/model"; partitions have no entry directly under
    // "/sys/block", so a whole disk must be given.
    const char *slash = strrchr(szDevPath, '/');
    const char *name = slash != nullptr ? slash + 1 : szDevPath;
    char path[256];
    const int n = snprintf(path, sizeof(path), "/sys/block/%s/device/model", name);
    FILE *fp = n > 0 && static_cast<size_t>(n) < sizeof(path) ? fopen(path, "re") : nullptr;
    if (fp == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to open %s", path);
        return -1;
    }
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    const bool read = fgets(szBuf, cbBuf, fp) != nullptr;
    fclose(fp);
    if (!read) {
        TARV_LOG(LOG_ERR, "Failed get disk model");
        return -1;
    }
    // Only the line end is cut; blanks padding the model stay.
    szBuf[strcspn(szBuf, "\n")] = '\0';
    return 0;
}
