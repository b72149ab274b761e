/*
 * Builds a share record from a template after checking its name, path, flags and fitness for
 * smb.conf. The record and its strings share one zeroed allocation, with the strings packed from
 * the end backwards, so releasing that block releases them all.
 */
#include <cstdlib>
#include <cstring>

#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

TARVSHARE *TARVShareAlloc(const TARVSHARE *pTemplate)
{
    if (pTemplate == nullptr || pTemplate->szName == nullptr || pTemplate->szPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    if (pTemplate->fType < 0 || pTemplate->blBrowseable < 0 || pTemplate->ftpDisable < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    if (!BlTLIBIsShareName(pTemplate->szName)) {
        TLIBC_ERR_SET(TLIB_ERR_SHARE_NAME);
        return nullptr;
    }
    if (pTemplate->szPath[0] != '/') {
        TLIBC_ERR_SET(TLIB_ERR_SHARE_PATH);
        return nullptr;
    }
    // No record that smb.conf could not hold as it stands enters the cache.
    if (!tarv::share::ShareRecordIsWritable(pTemplate)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    const char *const src[6] = {pTemplate->szName,   pTemplate->szComment, pTemplate->szPath,
                                pTemplate->szDenyList, pTemplate->szRWList, pTemplate->szROList};
    size_t strings = 0;
    for (const char *s : src) {
        // Null and empty strings take no space of their own.
        if (s != nullptr && s[0] != '\0')
            strings += strlen(s) + 1;
    }
    const size_t total = sizeof(TARVSHARE) + strings;
    auto *share = static_cast<TARVSHARE *>(calloc(1, total));
    if (share == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    char *const block = reinterpret_cast<char *>(share);
    // The last byte is the terminator of the first string packed. The path is never empty here, so
    // there is at least one, and this byte can serve as the shared empty string.
    char *const last = block + total - 1;
    char **const dst[6] = {&share->szName,     &share->szComment, &share->szPath,
                           &share->szDenyList, &share->szRWList,  &share->szROList};
    char *top = block + total;
    for (int i = 0; i < 6; ++i) {
        if (src[i] == nullptr || src[i][0] == '\0') {
            *dst[i] = nullptr;
            continue;
        }
        const size_t n = strlen(src[i]) + 1;
        // With name "a", path "/b" and nothing else, five bytes are added: the name starts at
        // total - 2 and the path at total - 5.
        top -= n;
        memcpy(top, src[i], n);
        *dst[i] = top;
    }
    for (char **p : dst) {
        // Readers of the new record find "" here and not null, even where the template had null.
        if (*p == nullptr)
            *p = last;
    }
    share->fType = pTemplate->fType;
    share->blBrowseable = pTemplate->blBrowseable;
    share->ftpDisable = pTemplate->ftpDisable;
    share->status = pTemplate->status;
    share->lenEncKey = pTemplate->lenEncKey;
    share->cbAlloc = static_cast<int32_t>(total);
    share->cbUsed = static_cast<int32_t>(total);
    return share;
}
