/*
 * Counts the used slots and, if pList is given, appends their keys in slot order; a failed push
 * ends it with -1.
 */
#include "hash_internal.h"

int TLIBCSzHashEnumKey(TLIBSZHASH *hash, TLIBSZLIST **pList)
{
    if (hash == nullptr)
        return -1;
    int count = 0;
    for (int i = 0; i < hash->nSlots; ++i) {
        if (!tarv::hash::IsUsed(hash, i))
            continue;
        if (pList != nullptr && TLIBCSzListPush(pList, tarv::hash::KeyAt(hash, i)) < 0)
            return -1;
        ++count;
    }
    return count;
}
