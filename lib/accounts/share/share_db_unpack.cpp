/*
 * Turns a stored share value back into a record held in one block: the TARVSHARE structure and,
 * right behind it, the strings it points to. The checks on the value come before the caller's
 * record is touched. ShareDBUnPackBounded does the work with a length known from outside;
 * TARVShareDBUnPack takes the length from the pack itself.
 */
#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv/str.h"

using tarv::share::GetLe32;

namespace tarv::share {

// *ppShare is either null or an earlier record, whose block is reused or grown. Growth can move
// it, so pointers into the old record no longer hold after the call.
int ShareDBUnPackBounded(const TARVSHAREPACK *pPack, int cbPack, TARVSHARE **ppShare)
{
    if (pPack == nullptr || ppShare == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A value is trusted only as far as it is whole and consistent.
    if (cbPack < tarv::share::kPackHeader || GetLe32(pPack + 44) != static_cast<uint32_t>(cbPack) ||
        pPack[cbPack - 1] != '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    // Offsets count from byte 4, so their upper bound is cbPack less 4. Together with the NUL
    // required in the last byte, this makes each string end inside the value; a pack without a
    // string area fails here.
    const uint32_t recordLen = static_cast<uint32_t>(cbPack) - 4;
    uint32_t offsets[6];
    for (int i = 0; i < 6; ++i) {
        offsets[i] = GetLe32(pPack + 4 + 4 * i);
        if (offsets[i] < static_cast<uint32_t>(tarv::share::kPackRecordWords) || offsets[i] >= recordLen) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
    }
    const size_t cbArea = static_cast<size_t>(cbPack) - tarv::share::kPackHeader;
    const size_t need = sizeof(TARVSHARE) + cbArea;
    void *buf = *ppShare;
    size_t cbAlloc = *ppShare != nullptr ? static_cast<size_t>((*ppShare)->cbAlloc) : 0;
    if (TLIBCCheckAndRealloc(&buf, &cbAlloc, need) != 0) {
        *ppShare = static_cast<TARVSHARE *>(buf);  // NULL when the failed growth freed it
        TARV_LOG(LOG_ERR, "TLIBCCheckAndRealloc failed. tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    auto *share = static_cast<TARVSHARE *>(buf);
    *ppShare = share;
    char *area = reinterpret_cast<char *>(share) + sizeof(TARVSHARE);
    memcpy(area, pPack + tarv::share::kPackHeader, cbArea);
    char **const dst[6] = {&share->szName,     &share->szComment, &share->szPath,
                           &share->szDenyList, &share->szRWList,  &share->szROList};
    for (int i = 0; i < 6; ++i)
        *dst[i] = area + (offsets[i] - tarv::share::kPackRecordWords);
    share->fType = static_cast<int32_t>(GetLe32(pPack + 28));
    share->blBrowseable = static_cast<int32_t>(GetLe32(pPack + 32));
    share->ftpDisable = static_cast<int32_t>(GetLe32(pPack + 36));
    share->status = GetLe32(pPack + 40);
    share->lenEncKey = static_cast<int32_t>(GetLe32(pPack + 52));
    // cbAlloc can be larger than cbUsed, as when a smaller share reuses the block of a larger one.
    share->cbAlloc = static_cast<int32_t>(cbAlloc);
    share->cbUsed = static_cast<int32_t>(need);
    return 0;
}

}  // namespace tarv::share

// The caller must pass a pack whose first 48 bytes can be read, since its length is only learned
// from the word at 44.
int TARVShareDBUnPack(const TARVSHAREPACK *pPack, TARVSHARE **ppShare)
{
    if (pPack == nullptr || ppShare == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Without the stored value's own length, the pack's total-length word bounds it.
    const uint32_t total = GetLe32(pPack + 44);
    // A larger total would not fit the int parameter.
    if (total > static_cast<uint32_t>(INT32_MAX)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    return tarv::share::ShareDBUnPackBounded(pPack, static_cast<int>(total), ppShare);
}
