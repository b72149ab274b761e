/*
 * Turns a share record into the flat form stored in the database: little-endian words followed by
 * the record's string area, copied whole. The strings are given as offsets instead of pointers,
 * which lets ShareDBUnPackBounded set them up again at another address. The result is one malloc
 * block that the caller frees.
 */
#include <syslog.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"

using tarv::share::PutLe32;

TARVSHAREPACK *TARVShareDBPack(const TARVSHARE *pShare)
{
    if (pShare == nullptr || pShare->cbUsed < static_cast<int32_t>(sizeof(TARVSHARE)) ||
        pShare->cbUsed > pShare->cbAlloc) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    const char *area = reinterpret_cast<const char *>(pShare) + sizeof(TARVSHARE);
    const size_t cbArea = static_cast<size_t>(pShare->cbUsed) - sizeof(TARVSHARE);
    // This order fixes the six offset words; ShareDBUnPackBounded lists its fields in the same
    // order, and both must change together.
    const char *const strings[6] = {pShare->szName,     pShare->szComment, pShare->szPath,
                                    pShare->szDenyList, pShare->szRWList,  pShare->szROList};
    uint32_t offsets[6];
    for (int i = 0; i < 6; ++i) {
        // Only a record of this module packs: every string lies in its own string area.
        if (strings[i] < area || strings[i] >= area + cbArea || memchr(strings[i], '\0', area + cbArea - strings[i]) == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return nullptr;
        }
        // Offsets count from byte 4, past the first word: a comment that directly follows photo
        // and its NUL lies 6 bytes into the area and gets kPackRecordWords + 6.
        offsets[i] = static_cast<uint32_t>(tarv::share::kPackRecordWords + (strings[i] - area));
    }
    const size_t total = tarv::share::kPackHeader + cbArea;
    auto *pack = static_cast<unsigned char *>(malloc(total));
    if (pack == nullptr) {
        TARV_LOG(LOG_ERR, "errno=%d/%m, malloc failed.\n", errno);
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    PutLe32(pack, 0);
    for (int i = 0; i < 6; ++i)
        PutLe32(pack + 4 + 4 * i, offsets[i]);
    PutLe32(pack + 28, static_cast<uint32_t>(pShare->fType));
    PutLe32(pack + 32, static_cast<uint32_t>(pShare->blBrowseable));
    PutLe32(pack + 36, static_cast<uint32_t>(pShare->ftpDisable));
    PutLe32(pack + 40, pShare->status);
    // Unpacking compares this word with the stored value's length, and ShareDBStore takes the
    // number of bytes to write from it.
    PutLe32(pack + 44, static_cast<uint32_t>(total));
    PutLe32(pack + 48, static_cast<uint32_t>(total - 4));
    PutLe32(pack + 52, static_cast<uint32_t>(pShare->lenEncKey));
    memcpy(pack + tarv::share::kPackHeader, area, cbArea);
    return pack;
}
