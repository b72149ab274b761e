/*
 * Packs a string list and stores it through TLIBCBdbSet under the upper-cased key. For bookkeeping
 * lists the key gets a leading '#', which makes TLIBCBdbSet replace the old record even where
 * duplicates are allowed. Key and packed list are temporary buffers, freed on every return.
 */
#include <cstdlib>
#include <memory>

#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/unicode.h"

int TLIBCListDBSetEx(TLIBBDB *db, const char *key, TLIBSZLIST *list, int blBookkeeping)
{
    if (db == nullptr || key == nullptr || list == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The buffer is sized from the upper-cased length, which may exceed the key's own.
    const int cbUpper = TLIBCUnicodeUTF8StrUpper(key, nullptr, 0);
    if (cbUpper < 0)
        return -1;
    const int prefix = blBookkeeping ? 1 : 0;
    // For a bookkeeping key "abc" this is 1 + 3 + 1 = 5 bytes: "#ABC" and its NUL, which is stored
    // as part of the key.
    const int cbKey = prefix + cbUpper + 1;  // with its NUL
    std::unique_ptr<char, decltype(&free)> stored(static_cast<char *>(calloc(1, cbKey)), &free);
    if (!stored) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (prefix)
        stored.get()[0] = '#';
    const int n = TLIBCUnicodeUTF8StrUpper(key, stored.get() + prefix, cbUpper + 1);
    if (n < 0)
        return -1;
    // Both passes must agree on the length, or cbKey would not fit the text in the buffer.
    if (n != cbUpper) {
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    std::unique_ptr<TLIBSZLISTDB, decltype(&free)> packed(TLIBCListDBPack(list, list->cbTotal), &free);
    if (!packed)
        return -1;
    return TLIBCBdbSet(db, stored.get(), cbKey, packed.get(), list->cbTotal);
}

int TLIBCListDBSet(TLIBBDB *db, const char *key, TLIBSZLIST *list)
{
    return TLIBCListDBSetEx(db, key, list, 1);
}
