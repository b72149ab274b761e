/*
 * Appends a string to a heap buffer whose pointer and size the caller holds, growing it by at
 * least 1024 bytes when room runs out. Pointer and size change only after realloc has succeeded,
 * so on failure the caller still owns the old, valid buffer.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tarv/error.h"
#include "tarv/str.h"

namespace {

constexpr size_t kStep = 1024;

}  // namespace

int TLIBCStrCat(char **pBuf, int *pcbBuf, const char *str)
{
    if (pBuf == nullptr || pcbBuf == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (str == nullptr || *str == '\0') {
        return 0;
    }
    const size_t add = strlen(str);
    if (*pBuf == nullptr || *pcbBuf <= 0) {
        size_t size = add + 1 > kStep ? add + 1 : kStep;
        if (size > INT_MAX) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        // A buffer of unknown size is taken over rather than leaked; its content is not.
        char *fresh = static_cast<char *>(realloc(*pBuf, size));
        if (fresh == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        memset(fresh, 0, size);
        *pBuf = fresh;
        *pcbBuf = static_cast<int>(size);
    }
    const size_t cb = static_cast<size_t>(*pcbBuf);
    // strnlen keeps the search for the NUL inside the stated size.
    const size_t used = strnlen(*pBuf, cb);
    if (used == cb) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);  // not a string of that size
        return -1;
    }
    // With cb 1024, used 1000 and add 30, the 24 free bytes are fewer than the 31 needed, so the
    // buffer grows to 2048.
    if (cb - used < add + 1) {
        size_t size = cb + (add + 1 > kStep ? add + 1 : kStep);
        if (size > INT_MAX) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        char *grown = static_cast<char *>(realloc(*pBuf, size));
        if (grown == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        memset(grown + cb, 0, size - cb);
        *pBuf = grown;
        *pcbBuf = static_cast<int>(size);
    }
    // The extra byte is the NUL of str.
    memcpy(*pBuf + used, str, add + 1);
    return 0;
}
