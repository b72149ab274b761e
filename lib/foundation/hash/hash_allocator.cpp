/*
 * Builds an empty hash in one block: the header, 8 bytes per slot, then the data area for the
 * strings.
 */
#include <cstdint>
#include <cstdlib>

#include "hash_internal.h"
#include "tarv/error.h"

namespace tarv::hash {

TLIBSZHASH *Allocate(int64_t nSlots, int64_t cbData)
{
    // The sum is taken in 64 bits so that a size beyond INT32_MAX is caught below instead of
    // wrapping.
    const int64_t total = kHeaderSize + 8 * nSlots + cbData;
    // Sizes and offsets are 32-bit words of the stored layout.
    if (nSlots <= 0 || cbData < 0 || total > INT32_MAX) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // The zeroed slot table is what makes the slots start out free.
    auto *hash = static_cast<TLIBSZHASH *>(calloc(1, static_cast<size_t>(total)));
    if (hash == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    hash->cbData = static_cast<int32_t>(cbData);
    hash->cbFree = static_cast<int32_t>(cbData);
    hash->nSlots = static_cast<int32_t>(nSlots);
    hash->nUsed = 0;
    hash->offStrTop = DataStart(hash->nSlots);
    return hash;
}

}  // namespace tarv::hash
