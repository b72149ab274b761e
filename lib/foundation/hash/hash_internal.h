// Helpers shared by the string-hash functions. Positions in the block are 32-bit offsets
// from its start; these turn them into pointers.
#ifndef TARV_LIB_HASH_INTERNAL_H
#define TARV_LIB_HASH_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "tarv/hash.h"

namespace tarv::hash {

constexpr int32_t kHeaderSize = 20;
constexpr int32_t kInitialSlots = 31;
constexpr int32_t kMinData = 512;

static_assert(offsetof(TLIBSZHASH, slot) == kHeaderSize, "header of five 32-bit words");
static_assert(sizeof(TLIBSZHASHSLOT) == 8, "slot of two 32-bit offsets");

inline char *Base(TLIBSZHASH *hash)
{
    return reinterpret_cast<char *>(hash);
}

inline bool IsUsed(const TLIBSZHASH *hash, int i)
{
    return hash->slot[i].offKey != 0;
}

inline bool IsFree(const TLIBSZHASH *hash, int i)
{
    return hash->slot[i].offKey == 0 && hash->slot[i].offValue == 0;
}

inline char *KeyAt(TLIBSZHASH *hash, int i)
{
    return Base(hash) + hash->slot[i].offKey;
}

inline char *ValueAt(TLIBSZHASH *hash, int i)
{
    return Base(hash) + hash->slot[i].offValue;
}

// Start of the string area, right after the slot array.
inline uint32_t DataStart(int32_t nSlots)
{
    return static_cast<uint32_t>(kHeaderSize) + 8u * static_cast<uint32_t>(nSlots);
}

// A zeroed block for nSlots slots and a string area of cbData bytes; nullptr (with
// 0x0200) when memory is short or the block would not fit the 32-bit layout.
TLIBSZHASH *Allocate(int64_t nSlots, int64_t cbData);

// Home slot of a key: the sum of its little-endian 32-bit words (the last one padded with
// zero bytes), modulo the slot count.
uint32_t KeyHash(const char *key, int32_t nSlots);

// Slot holding the key, or -1.
int Find(TLIBSZHASH *hash, const char *key);

// Slot where the key is or would be stored; -1 only when the table has no room.
int SlotFind(TLIBSZHASH *hash, const char *key);

// Copies key and value to the top of the string area and points slot i at them. The
// caller has made sure they fit.
void StorePair(TLIBSZHASH *hash, int i, const char *key, size_t keyLen, const char *value,
               size_t valueLen);

// Copies a string to the top of the string area and returns its offset.
uint32_t StoreString(TLIBSZHASH *hash, const char *text, size_t len);

// Rebuilds *pHash with more slots and/or string space when need bytes may not fit or free
// slots fall under a quarter. 0 on success (also when nothing had to change); -1 with
// 0x0200, the caller's hash unchanged, when the new block cannot be made.
int Expand(TLIBSZHASH **pHash, int64_t need);

}  // namespace tarv::hash

#endif
