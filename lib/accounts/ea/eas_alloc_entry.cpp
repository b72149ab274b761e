/*
 * Grows a stream's entry table by n slots, or by 5 when n is 0. The count is added to the
 * capacity: 5 slots and n = 3 give 8.
 */
#include <cstdlib>
#include <cstring>

#include "tarv/ea.h"
#include "tarv/error.h"

int TARVEASAllocEntry(TARVEASTREAM *pStream, int n)
{
    if (pStream == nullptr || n < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (n == 0)
        n = 5;
    const size_t oldCap = pStream->entries == nullptr ? 0 : static_cast<size_t>(pStream->capacity);
    const size_t newCap = oldCap + static_cast<size_t>(n);
    if (newCap > INT32_MAX) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // When realloc() fails the old table is still valid, so entries and capacity are left as they
    // were.
    auto *p = static_cast<TARVEASENTRY *>(realloc(pStream->entries, newCap * sizeof(TARVEASENTRY)));
    if (p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // Zeroed slots have null names, which TARVEASClose can pass to free().
    memset(p + oldCap, 0, (newCap - oldCap) * sizeof(TARVEASENTRY));
    pStream->entries = p;
    pStream->capacity = static_cast<int32_t>(newCap);
    return 0;
}
