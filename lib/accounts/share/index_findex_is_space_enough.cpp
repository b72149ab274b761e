/*
 * Tells whether the volume that holds a share's index database has room left: 1 for enough, 0 for
 * too little, -1 when it cannot be told.
 */
#include <sys/statfs.h>

#include "common/log.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/index.h"
#include "tarv/share.h"

int TARVIndexFindexIsSpaceEnough(const char *szSharePath)
{
    if (szSharePath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char db[4096];
    if (EAPath(0, szSharePath, TARV_FINDEX_DB_NAME, db, sizeof db) != 0)
        return -1;
    char root[4096];
    if (TARVShareNamePathGet(db, root, sizeof root) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_NO_VOLUME_ROOT);
        return -1;
    }
    struct statfs st{};
    if (statfs(root, &st) != 0) {
        TARV_LOG(LOG_ERR, "statfs(%s) fail %m", root);
        return -1;
    }
    const unsigned long long freeBytes =
        static_cast<unsigned long long>(st.f_bavail) * static_cast<unsigned long long>(st.f_bsize);
    // The limit is 10485759, so exactly 10 MiB (10485760 bytes) free is already enough.
    return freeBytes > 0x9FFFFFULL ? 1 : 0;
}
