/*
 * Turns a key into a home slot and probes from there, wrapping at the end of the slot array, to
 * look a key up or to pick the slot for storing it. Removed entries keep their value offset, so
 * they stay distinct from free slots and do not cut a probe chain. The store helpers append
 * strings to the block and record their offsets.
 */
#include <cstring>

#include "hash_internal.h"

namespace tarv::hash {

uint32_t KeyHash(const char *key, int32_t nSlots)
{
    const auto *p = reinterpret_cast<const unsigned char *>(key);
    const size_t len = strlen(key);
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 4 <= len; i += 4)
        sum += uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
               uint32_t(p[i + 3]) << 24;
    uint32_t tail = 0;
    for (size_t k = 0; i + k < len; ++k)
        tail |= uint32_t(p[i + k]) << (8 * k);
    sum += tail;
    // With 31 slots, "abcde" gives 0x64636261 plus the tail 0x65, which is 0x646362C6 and leaves
    // slot 21.
    return sum % static_cast<uint32_t>(nSlots);
}

// The probe order visits every slot once, starting at the home slot.
int Find(TLIBSZHASH *hash, const char *key)
{
    const int n = hash->nSlots;
    const int home = static_cast<int>(KeyHash(key, n));
    for (int step = 0; step < n; ++step) {
        const int i = (home + step) % n;
        // Stopping at a tombstone as well would hide keys stored beyond it.
        if (IsFree(hash, i))
            return -1;
        if (IsUsed(hash, i) && strcmp(KeyAt(hash, i), key) == 0)
            return i;
    }
    return -1;
}

int SlotFind(TLIBSZHASH *hash, const char *key)
{
    const int n = hash->nSlots;
    const int home = static_cast<int>(KeyHash(key, n));
    if (IsFree(hash, home) || (IsUsed(hash, home) && strcmp(KeyAt(hash, home), key) == 0))
        return home;
    // A tombstone in the home slot itself is passed over.
    int keyless = -1;
    for (int step = 1; step < n; ++step) {
        const int i = (home + step) % n;
        if (IsUsed(hash, i)) {
            if (strcmp(KeyAt(hash, i), key) == 0)
                return i;
            continue;
        }
        // The first reusable slot is remembered but probing goes on: the key may still sit past a
        // tombstone, and storing it here would duplicate it.
        if (keyless < 0)
            keyless = i;
        if (IsFree(hash, i))
            break;
    }
    return keyless;
}

uint32_t StoreString(TLIBSZHASH *hash, const char *text, size_t len)
{
    const uint32_t off = hash->offStrTop;
    memcpy(Base(hash) + off, text, len + 1);
    hash->offStrTop += static_cast<uint32_t>(len + 1);
    hash->cbFree -= static_cast<int32_t>(len + 1);
    return off;
}

void StorePair(TLIBSZHASH *hash, int i, const char *key, size_t keyLen, const char *value,
               size_t valueLen)
{
    hash->slot[i].offKey = StoreString(hash, key, keyLen);
    hash->slot[i].offValue = StoreString(hash, value, valueLen);
}

}  // namespace tarv::hash
