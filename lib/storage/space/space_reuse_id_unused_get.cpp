/*
 * Copies one unused reuse ID into the caller's buffer. It asks the general search for unused paths
 * for a single entry, and writes to buf only when the whole ID fits.
 */
#include <syslog.h>

#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/space.h"
#include "tarv/list.h"

int TARVSpaceReuseIdUnusedGet(char *buf, int size)
{
    if (buf == nullptr || size <= 0) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner ids(TLIBCSzListAlloc(128));
    if (ids.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate list, errno=%X", TLIBCErrGet());
        return -1;
    }
    if (TARVSpacePathUnusedGet(SPACE_PATH_UNUSED_REUSE_ID, 1, ids.addr()) != 0) {
        TARV_LOG(LOG_ERR, "failed to find RAID path");
        return -1;
    }
    const char *id = TLIBCSzListGet(ids.p, 0);
    // The search can succeed and still leave the list without an entry.
    if (id == nullptr) {
        TARV_LOG(LOG_ERR, "failed to get unused ID from list");
        return -1;
    }
    const size_t len = strlen(id);
    // The NUL needs a place too: a size of 8 takes an ID of at most 7 characters.
    if (len >= static_cast<size_t>(size)) {
        TARV_LOG(LOG_ERR, "failed to get unused ID from list");
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    memcpy(buf, id, len + 1);
    return 0;
}
