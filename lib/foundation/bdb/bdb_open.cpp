#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "bdb/bdb_internal.h"
#include "common/log.h"
#include "tarv/error.h"

namespace {

// The database library answers EINVAL for open flags it refuses as well as for a file it
// cannot read as a B-tree. The flags are therefore judged here, before any file is
// touched, as the library judges them: reading or reading and writing, with create,
// exclusive, non-blocking and truncate, and its own lock, shared-memory and transaction
// bits.
bool LibraryTakesFlags(int flags)
{
    constexpr unsigned kLibraryBits = 0xE0000000u;
    const int mode = flags & O_ACCMODE;
    const unsigned rest = static_cast<unsigned>(flags & ~(O_ACCMODE | O_CREAT | O_EXCL | O_NONBLOCK | O_TRUNC));
    return (mode == O_RDONLY || mode == O_RDWR) && (rest & ~kLibraryBits) == 0;
}

}  // namespace

TLIBBDB *TLIBCBdbOpen(const char *path, int openFlags, int blDuplicates)
{
    if (path == nullptr || path[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    auto *db = static_cast<TLIBBDB *>(calloc(1, sizeof(TLIBBDB)));
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    BTREEINFO info{};
    if (blDuplicates)
        info.flags = R_DUP;
    const bool flagsTaken = LibraryTakesFlags(openFlags);
    int err = EINVAL;
    if (flagsTaken) {
        errno = 0;
        // 0644: several of these files hold account data; callers that store password
        // hashes create theirs 0600 beforehand.
        db->pDb = dbopen(path, openFlags, 0644, DB_BTREE, &info);
        err = errno;
    }
    if (db->pDb == nullptr) {
        free(db);
        switch (err) {
        case EACCES:
            TLIBC_ERR_SET(TLIB_ERR_PERMISSION);
            return nullptr;
        case ENOSPC:
            TLIBC_ERR_SET(TLIB_ERR_NO_SPACE);
            return nullptr;
        case ENOENT:
            TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
            return nullptr;
        case EINVAL: {
            // With flags it takes, the library has read the file and found no database of its
            // format in it (a damaged meta record too): it goes, so that its owner rebuilds it.
            struct stat st;
            if (flagsTaken && lstat(path, &st) == 0 && S_ISREG(st.st_mode)) {
                TARV_LOG(LOG_ERR, "[%s] format error, remove it.", path);
                unlink(path);
                TLIBC_ERR_SET(TLIB_ERR_DB_FORMAT);
                return nullptr;
            }
            break;
        }
        default:
            break;
        }
        errno = err;
        TARV_LOG(LOG_NOTICE, "errno=%d/%m, dbopen failed.", err);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    db->cursorType = TLIB_BDB_CURSOR_NEXT;
    return db;
}
