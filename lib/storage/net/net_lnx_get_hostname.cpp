/*
 * Copies the host name up to its first dot, read under the shared host lock; an empty name gives
 * 0.
 */
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/net.h"

int TARVILnxGetHostname(char *buf)
{
    if (buf == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TLIBCFileLock(TLIB_LOCK_HOST | LOCK_SH | LOCK_NB, 5) < 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return -1;
    }
    char name[64] = "";
    int ret = 0;
    // gethostname may leave a cut name without its closing null, so that counts as a failure.
    if (gethostname(name, sizeof(name)) != 0 || memchr(name, '\0', sizeof(name)) == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        ret = -1;
    } else {
        char *dot = strchr(name, '.');
        if (dot != nullptr)
            *dot = '\0';
        // The size of buf is not passed in: it needs room for 64 bytes.
        memcpy(buf, name, strlen(name) + 1);
        ret = name[0] != '\0' ? 1 : 0;
    }
    TLIBCFileUnlock(TLIB_LOCK_HOST);
    return ret;
}
