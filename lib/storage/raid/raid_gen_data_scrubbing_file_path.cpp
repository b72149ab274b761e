/*
 * Turns an array path into the name of a dot file in the root directory by joining the path's
 * parts with dots: /dev/md2 becomes /.scrubbing.md2.
 */
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"
#include "tarv/str.h"
#include "tarv/list.h"

int TARVRaidGenDataScrubbingFilePath(const char *szMdPath, char *szBuf, int cbBuf)
{
    if (szMdPath == nullptr || szBuf == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner parts(TLIBCSzListAlloc(256));
    if (parts.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (TLIBCStrTok(szMdPath, "/", parts.addr()) <= 0 || parts.p->nItem <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string path = "/.scrubbing";
        for (int i = 0; i < parts.p->nItem; ++i) {
            const char *part = TLIBCSzListGet(parts.p, i);
            // Only a first part that starts with dev is dropped; a later one is kept.
            if (i == 0 && strncmp(part, "dev", 3) == 0)
                continue;
            path += ".";
            path += part;
        }
        // The sign is tested first because a negative cbBuf would turn huge in the cast.
        // /.scrubbing.md2 has 15 characters and needs 16 bytes.
        if (cbBuf <= 0 || path.size() + 1 > static_cast<size_t>(cbBuf))
            return -1;
        memcpy(szBuf, path.c_str(), path.size() + 1);
        return 0;
    });
}
