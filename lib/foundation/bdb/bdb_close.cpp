/*
 * Closes the B-tree and frees the handle, turning a failed close into an error code. The handle is
 * freed on that failure too, so after a -1 from a non-null handle it must not be used or closed
 * again.
 */
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "bdb/bdb_internal.h"
#include "common/log.h"
#include "tarv/error.h"

int TLIBCBdbClose(TLIBBDB *db)
{
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int rc = 0;
    if (db->pDb != nullptr) {
        // When writing the dirty pages fails the library returns before closing its file.
        const int fd = db->pDb->fd(db->pDb);
        struct stat before;
        // The file's identity is noted now, because after the close the number alone does not show
        // what it refers to.
        const bool known = fd >= 0 && fstat(fd, &before) == 0;
        // Cleared so that a failure that sets no errno ends in the default code, not in a stale
        // one.
        errno = 0;
        if (db->pDb->close(db->pDb) != 0) {
            const int err = errno;
            TARV_LOG(LOG_ERR, "errno=%d/%m, db->close failed.", err);
            switch (err) {
            case EIO: TLIBC_ERR_SET(TLIB_ERR_IO); break;
            case EINTR: TLIBC_ERR_SET(TLIB_ERR_INTERRUPTED); break;
            case ENOSPC:
            case EDQUOT: TLIBC_ERR_SET(TLIB_ERR_NO_SPACE); break;
            case EROFS: TLIBC_ERR_SET(TLIB_ERR_READ_ONLY); break;
            default: TLIBC_ERR_SET(TLIB_ERR_WRITE); break;
            }
            struct stat after;
            // Had the library closed the descriptor, another thread could have got the same
            // number; matching device and inode guard against closing that thread's file.
            if (known && fstat(fd, &after) == 0 && after.st_dev == before.st_dev &&
                after.st_ino == before.st_ino)
                close(fd);
            rc = -1;
        }
    }
    free(db);
    return rc;
}
