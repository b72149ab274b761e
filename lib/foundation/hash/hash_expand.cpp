/*
 * Makes room for need more data bytes, and for more slots when few are free, by copying the pairs
 * into a new block.
 */
#include <cstdlib>
#include <cstring>

#include "hash_internal.h"
#include "tarv/error.h"

namespace tarv::hash {

int Expand(TLIBSZHASH **pHash, int64_t need)
{
    TLIBSZHASH *old = *pHash;
    const int64_t nFree = old->nSlots - old->nUsed;  // tombstones count as free
    int64_t nSlots = old->nSlots;
    // With 24 of 31 slots used, 7/31 is about 0.23, so the table grows to 31 * 4 - 5 = 119.
    if (static_cast<double>(nFree) / static_cast<double>(old->nSlots) < 0.25)
        nSlots = nSlots * 4 - 5;  // 31, 119, 471, 1879 ...

    int64_t cbData = old->cbData;
    if (old->cbFree > need) {
        if (nSlots == old->nSlots)
            return 0;
    } else {
        // Leaves room for average pairs in the free slots: need 50, cbData 1024, 24 used and 7
        // free give 50 + 1024 + 42 * 7 = 1368.
        const int64_t avg = old->nUsed != 0 ? old->cbData / old->nUsed : need;
        cbData = need + old->cbData + avg * nFree;
    }

    TLIBSZHASH *hash = Allocate(nSlots, cbData);
    if (hash == nullptr)
        return -1;
    for (int i = 0; i < old->nSlots; ++i) {
        if (!IsUsed(old, i))
            continue;
        const char *key = KeyAt(old, i);
        const char *value = ValueAt(old, i);
        StorePair(hash, SlotFind(hash, key), key, strlen(key), value, strlen(value));
        ++hash->nUsed;
    }
    // Pointers to keys or values in the old block die here.
    free(old);
    *pHash = hash;
    return 0;
}

}  // namespace tarv::hash
