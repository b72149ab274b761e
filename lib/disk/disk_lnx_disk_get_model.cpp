/*
 * Reads a disk's model text from sysfs into the caller's buffer, after opening the device node to
 * see that the disk answers. Nothing is read through that descriptor.
 */
#include <fcntl.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fd.h"
#include "tarv/disk.h"

int TARVDiskLnxDiskGetModel(const char *szDevPath, char *szBuf, int cbBuf)
{
    if (szDevPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        syslog(LOG_ERR, "%s:%d Bad parameters.", __FILE_NAME__, __LINE__);
        return -1;
    }
    tarv::UniqueFd dev(open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!dev) {
        const int err = errno;
        syslog(LOG_ERR, "%s:%d Failed to open %s. %d (%s)", __FILE_NAME__, __LINE__, szDevPath, err, strerror(err));
        return -1;
    }
    // Only the last path component counts: "/dev/sda" leads to "/sys/block/sda/device/model". A
    // partition such as "sda1" has no entry directly under /sys/block and fails.
    const char *slash = strrchr(szDevPath, '/');
    const char *name = slash != nullptr ? slash + 1 : szDevPath;
    char path[256];
    const int n = snprintf(path, sizeof(path), "/sys/block/%s/device/model", name);
    FILE *fp = n > 0 && static_cast<size_t>(n) < sizeof(path) ? fopen(path, "re") : nullptr;
    if (fp == nullptr) {
        syslog(LOG_ERR, "%s:%d Failed to open %s", __FILE_NAME__, __LINE__, path);
        return -1;
    }
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    const bool read = fgets(szBuf, cbBuf, fp) != nullptr;
    fclose(fp);
    if (!read) {
        syslog(LOG_ERR, "%s:%d Failed get disk model", __FILE_NAME__, __LINE__);
        return -1;
    }
    // fgets keeps the newline; without one, strcspn gives the index of the terminator and nothing
    // changes.
    szBuf[strcspn(szBuf, "\n")] = '\0';
    return 0;
}
