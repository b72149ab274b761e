#include "hash_internal.h"

char *TLIBCSzHashRemoveKey(TLIBSZHASH *hash, const char *key)
{
    if (hash == nullptr || key == nullptr)
        return nullptr;
    const int i = tarv::hash::Find(hash, key);
    if (i < 0)
        return nullptr;
    // The value pointer stays: the slot becomes a tombstone and the old value readable.
    hash->slot[i].offKey = 0;
    --hash->nUsed;
    return tarv::hash::ValueAt(hash, i);
}
