/*
 * Stores or replaces a value and returns its slot index, or -1 on failure. A replacement no longer
 * than the old string is written over it; otherwise strings are appended after Expand has made
 * room, which may put a new block in *pHash.
 */
#include <cstring>
#include <new>
#include <string>


#include "hash_internal.h"
#include "tarv/error.h"

using namespace tarv::hash;

int TLIBCSzHashSetValue(TLIBSZHASH **pHash, const char *key, const char *value)
{
    if (pHash == nullptr || *pHash == nullptr || key == nullptr || value == nullptr)
        return -1;
    const size_t keyLen = strlen(key);
    const size_t valueLen = strlen(value);
    int i = SlotFind(*pHash, key);

    if (i >= 0 && IsUsed(*pHash, i)) {
        char *old = ValueAt(*pHash, i);
        // The current string length is the limit, not the space first taken: once "ab" has
        // replaced "abcd", a later "xyz" is appended instead.
        if (valueLen <= strlen(old)) {
            // value may point into the old string itself, so the ranges can overlap.
            memmove(old, value, valueLen + 1);
            return i;
        }
    }
    // Key or value may be strings of this very hash (a value just read from it), which a
    // rebuild frees.
    std::string keyCopy;
    std::string valueCopy;
    const char *start = Base(*pHash);
    const char *end = start + DataStart((*pHash)->nSlots) + (*pHash)->cbData;
    try {
        if (key >= start && key < end) {
            keyCopy.assign(key, keyLen);
            key = keyCopy.c_str();
        }
        if (value >= start && value < end) {
            valueCopy.assign(value, valueLen);
            value = valueCopy.c_str();
        }
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }

    if (i >= 0 && IsUsed(*pHash, i)) {
        // The key is already stored, so only the value and its NUL need room.
        if (Expand(pHash, static_cast<int64_t>(valueLen) + 1) != 0)
            return -1;
        // A rebuild can change the slot count and so the key's position; the earlier index no
        // longer holds.
        i = SlotFind(*pHash, key);
        (*pHash)->slot[i].offValue = StoreString(*pHash, value, valueLen);
        return i;
    }

    if (Expand(pHash, static_cast<int64_t>(keyLen) + 1 + static_cast<int64_t>(valueLen) + 1) != 0)
        return -1;
    i = SlotFind(*pHash, key);
    if (i < 0) {  // cannot happen while a quarter of the slots stays free
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    StorePair(*pHash, i, key, keyLen, value, valueLen);
    ++(*pHash)->nUsed;
    return i;
}
