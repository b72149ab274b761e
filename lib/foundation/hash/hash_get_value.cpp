/*
 * Returns a pointer into the hash's own block, null for a missing key.
 */
#include "hash_internal.h"

char *TLIBCSzHashGetValue(TLIBSZHASH *hash, const char *key)
{
    if (hash == nullptr || key == nullptr)
        return nullptr;
    const int i = tarv::hash::Find(hash, key);
    return i < 0 ? nullptr : tarv::hash::ValueAt(hash, i);
}
