// A stored share record comes from a database file: whatever unpacking accepts must be
// read inside the value only, and must pack to a value that unpacks to the same record.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "share/share_internal.h"
#include "tarv/share.h"

namespace {

// The one call of the unpacker, so that its argument list can change in one place.
int Unpack(const TARVSHAREPACK *pack, int cbPack, TARVSHARE **share)
{
    return tarv::share::ShareDBUnPackBounded(pack, cbPack, share);
}

std::vector<std::string> Fields(const TARVSHARE *s)
{
    return {s->szName,
            s->szComment,
            s->szPath,
            s->szDenyList,
            s->szRWList,
            s->szROList,
            std::to_string(s->fType),
            std::to_string(s->blBrowseable),
            std::to_string(s->ftpDisable),
            std::to_string(s->status),
            std::to_string(s->lenEncKey)};
}

uint32_t PackLength(const TARVSHAREPACK *pack)
{
    return pack[44] | (uint32_t{pack[45]} << 8) | (uint32_t{pack[46]} << 16) | (uint32_t{pack[47]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    // An exact heap copy, so that any read past the value is seen.
    auto *value = static_cast<TARVSHAREPACK *>(malloc(size != 0 ? size : 1));
    memcpy(value, data, size);
    TARVSHARE *share = nullptr;
    const int rc = Unpack(value, static_cast<int>(size), &share);
    free(value);
    if (rc != 0) {
        TARVShareFree(share);
        return 0;
    }
    fuzz::Check(share != nullptr, "an accepted value gives no record");
    const std::vector<std::string> first = Fields(share);
    fuzz::Check(share->cbUsed <= share->cbAlloc, "record uses more than it holds");

    TARVSHAREPACK *packed = TARVShareDBPack(share);
    fuzz::Check(packed != nullptr, "pack of an unpacked record");
    const uint32_t cbPacked = PackLength(packed);
    fuzz::Check(cbPacked >= TARV_SHARE_PACK_HEADER, "packed length below the header");
    const std::string bytes(reinterpret_cast<const char *>(packed), cbPacked);

    // Unpacking into the record already there keeps the fields of the value.
    TARVSHARE *again = share;
    fuzz::Check(Unpack(packed, static_cast<int>(cbPacked), &again) == 0, "a packed record does not unpack");
    free(packed);
    fuzz::Check(Fields(again) == first, "round trip changed the record");
    TARVSHAREPACK *repacked = TARVShareDBPack(again);
    fuzz::Check(repacked != nullptr, "second pack");
    fuzz::Check(PackLength(repacked) == cbPacked &&
                    memcmp(repacked, bytes.data(), cbPacked) == 0,
                "packing the same record twice differs");
    free(repacked);

    // A fresh record from the packed form holds the same fields too.
    TARVSHARE *fresh = nullptr;
    fuzz::Check(Unpack(reinterpret_cast<const TARVSHAREPACK *>(bytes.data()), static_cast<int>(cbPacked), &fresh) == 0,
                "a packed record does not unpack into a new record");
    fuzz::Check(Fields(fresh) == first, "unpacking into a new record differs");
    TARVShareFree(fresh);
    TARVShareFree(again);
    return 0;
}
