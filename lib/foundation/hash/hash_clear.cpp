#include "hash_internal.h"

void TLIBCSzHashClear(TLIBSZHASH *hash)
{
    if (hash == nullptr)
        return;
    for (int i = 0; i < hash->nSlots; ++i)
        hash->slot[i].offKey = 0;  // used slots become tombstones, free ones stay free
    hash->cbFree = hash->cbData;
    hash->offStrTop = tarv::hash::DataStart(hash->nSlots);
    hash->nUsed = 0;
}
