/*
 * Turns an md device path into the path of a hidden file in the root directory: the parts "dev"
 * and "md2" give "/.scrubbing.md2".
 */
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"
#include "tarv/str.h"

int TARVRaidGenDataScrubbingFilePath(const char *szMdPath, char *szBuf, int cbBuf)
{
    if (szMdPath == nullptr || szBuf == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZLIST *pParts = TLIBCSzListAlloc(256);
    if (pParts == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (TLIBCStrTok(szMdPath, "/", &pParts) <= 0 || pParts->nItem <= 0) {
        TLIBCSzListFree(pParts);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int ret = tarv::OrOutOfMemory(-1, [&] {
        std::string path = "/.scrubbing";
        for (int i = 0; i < pParts->nItem; ++i) {
            const char *part = TLIBCSzListGet(pParts, i);
            // Only the first part can be dropped, and any beginning with "dev" is.
            if (i == 0 && strncmp(part, "dev", 3) == 0)
                continue;
            path += ".";
            path += part;
        }
        // The extra byte is the terminating zero: "/.scrubbing.md2" has 15 characters and needs 16
        // bytes. A buffer too small is left untouched.
        if (cbBuf <= 0 || path.size() + 1 > static_cast<size_t>(cbBuf))
            return -1;
        memcpy(szBuf, path.c_str(), path.size() + 1);
        return 0;
    });
    TLIBCSzListFree(pParts);
    return ret;
}
