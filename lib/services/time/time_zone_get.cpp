/*
 * Reads the "timezone" setting under a shared lock and gives the caller its length and, if wanted,
 * its text. A null buf with cbBuf 0 asks for the length alone. *pLength is set before the size
 * check, so a caller whose buffer was too small learns the size needed.
 */
#include <sys/file.h>

#include <cstring>

#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/time.h"

int TARVZoneGet(char *buf, int cbBuf, int *pLength)
{
    if (TLIBCFileLock(TLIB_LOCK_TARVINFO | LOCK_SH | LOCK_NB, 5) < 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return -1;
    }
    int ret = -1;
    if ((buf == nullptr && cbBuf != 0) || pLength == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
    } else {
        char zone[256];
        *pLength = TLIBCFileGetKeyValue("/etc/tarvinfo.conf", "timezone", zone, sizeof(zone), 0);
        if (*pLength <= 0) {
            // the reader's code stays
        } else if (buf == nullptr) {
            ret = 0;  // the length alone was asked for
        } else if (cbBuf < *pLength) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        } else {
            memcpy(buf, zone, static_cast<size_t>(*pLength));
            ret = 0;
        }
    }
    // The branches above all lead here, bad parameters included, so the lock is not left held. A
    // failed unlock turns even a finished copy into -1.
    if (TLIBCFileUnlock(TLIB_LOCK_TARVINFO) < 0) {
        TLIBC_ERR_SET(TLIB_ERR_UNLOCK);
        return -1;
    }
    return ret;
}
