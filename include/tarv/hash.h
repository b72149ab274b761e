/* The string hash: strings to strings in one heap block holding a header, the slot array
 * and a string area that keys and values are copied into. */
#ifndef TARV_HASH_H
#define TARV_HASH_H

#include <stdint.h>
#include <stdio.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A slot. Free: both offsets 0. Used: both point into the string area. Removed
 * (tombstone): offKey 0 while offValue still points at the old value. */
typedef struct _tag_TLIBSZHASHSLOT_ {
    uint32_t offKey;
    uint32_t offValue;
} TLIBSZHASHSLOT;

/* The block keeps the 32-bit layout of the appliance: every position is a 32-bit byte
 * offset from the block start, never a pointer. Offset 0 is the header, so no string can
 * sit there. Read it through the functions below. */
typedef struct _tag_TLIBSZHASH_ {
    int32_t cbData;           /* size of the string area */
    int32_t cbFree;           /* bytes of the string area not yet used */
    int32_t nSlots;           /* 31 for a new hash */
    int32_t nUsed;            /* slots that hold a key */
    uint32_t offStrTop;       /* next free byte of the string area */
    TLIBSZHASHSLOT slot[];    /* nSlots entries; the string area follows */
} TLIBSZHASH;

TLIBSZHASH *TLIBCSzHashAlloc(int size);
void TLIBCSzHashFree(TLIBSZHASH *hash);
char *TLIBCSzHashGetValue(TLIBSZHASH *hash, const char *key);
int TLIBCSzHashSetValue(TLIBSZHASH **pHash, const char *key, const char *value);
char *TLIBCSzHashRemoveKey(TLIBSZHASH *hash, const char *key);
void TLIBCSzHashClear(TLIBSZHASH *hash);
int TLIBCSzHashEnumKey(TLIBSZHASH *hash, TLIBSZLIST **pList);
int TLIBCSzHashToFile(FILE *fp, const char *section, TLIBSZHASH *hash, const char *lineFormat);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers; C sees none of this. */
#ifdef __cplusplus
namespace tarv {

// Frees a string hash on every way out; as ListOwner (tarv/list.h).
struct HashOwner {
    TLIBSZHASH *p = nullptr;
    HashOwner() = default;
    explicit HashOwner(TLIBSZHASH *hash) : p(hash) {}
    HashOwner(const HashOwner &) = delete;
    HashOwner &operator=(const HashOwner &) = delete;
    ~HashOwner() { TLIBCSzHashFree(p); }
    TLIBSZHASH **addr() { return &p; }
    TLIBSZHASH *release()
    {
        TLIBSZHASH *out = p;
        p = nullptr;
        return out;
    }
};

// Guards a caller's own hash variable, which may move while it grows.
struct HashRefGuard {
    TLIBSZHASH *&hash;
    ~HashRefGuard() { TLIBCSzHashFree(hash); }
};

}  /* namespace tarv */
#endif

#endif
