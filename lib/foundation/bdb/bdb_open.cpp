#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "bdb/bdb_internal.h"
#include "common/fd.h"
#include "common/log.h"
#include "tarv/error.h"

namespace {

// True only when the file's first word shows that it is not a B-tree file (in either byte
// order). The library answers EINVAL for bad open flags as well, so that answer alone
// never condemns a file. An empty file is what a fresh create leaves and is kept.
bool IsNotBtreeFile(const char *path)
{
    tarv::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    unsigned char b[4];
    ssize_t n;
    do {
        n = pread(fd.get(), b, sizeof(b), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 || n == 0)
        return false;
    if (n < 4)
        return true;
    const uint32_t le = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    const uint32_t be = uint32_t{b[3]} | uint32_t{b[2]} << 8 | uint32_t{b[1]} << 16 | uint32_t{b[0]} << 24;
    return le != BTREEMAGIC && be != BTREEMAGIC;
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
    errno = 0;
    // 0644: several of these files hold account data; callers that store password hashes
    // create theirs 0600 beforehand.
    db->pDb = dbopen(path, openFlags, 0644, DB_BTREE, &info);
    if (db->pDb == nullptr) {
        const int err = errno;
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
        case EINVAL:
            if (IsNotBtreeFile(path)) {
                TARV_LOG(LOG_ERR, "[%s] format error, remove it.", path);
                unlink(path);
                TLIBC_ERR_SET(TLIB_ERR_DB_FORMAT);
                return nullptr;
            }
            break;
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
