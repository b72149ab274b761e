/*
 * Fetches a single value of a section by loading the section into a temporary hash and looking the
 * key up there. Success is 0; a missing section or key is -1 with its own error code.
 */
#include <cstring>

#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"

int TLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey, char *szValue,
                             int cbValue)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szFile) || !TLIBC_CHECK_ARG(((void *)0) != szSection) ||
        !TLIBC_CHECK_ARG(((void *)0) != szKey) || !TLIBC_CHECK_ARG(((void *)0) != szValue) ||
        !TLIBC_CHECK_ARG(0 < cbValue))
        return -1;
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    if (hash == nullptr)
        return -1;
    int ret = -1;
    // The hash goes in by address, and the pointer as it stands after the call is the one freed
    // below.
    const int count = TLIBCFileGetSection(szFile, szSection, &hash);
    if (count == 0) {
        TLIBC_ERR_SET(TLIB_ERR_SECTION_NOT_FOUND);  // missing, or without pairs
    } else if (count > 0) {
        const char *value = TLIBCSzHashGetValue(hash, szKey);
        if (value == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        } else {
            // Cut to the buffer, as callers of this reader expect.
            const size_t len = strnlen(value, static_cast<size_t>(cbValue) - 1);
            // With cbValue 4 the value "hello" becomes "hel" and a zero, and the call still
            // returns 0.
            memcpy(szValue, value, len);
            szValue[len] = '\0';
            ret = 0;
        }
    }
    TLIBCSzHashFree(hash);
    return ret;
}
