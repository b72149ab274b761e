/*
 * Frees a stream's names and table, drops its lock, then frees the stream even if unlocking
 * failed; the descriptor stays open for the caller.
 */
#include <cstdlib>

#include "tarv/ea.h"
#include "tarv/error.h"

int TARVEASClose(TARVEASTREAM *pStream)
{
    if (pStream == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = 0; pStream->entries != nullptr && i < pStream->capacity; ++i)
        free(pStream->entries[i].name);
    free(pStream->entries);
    pStream->entries = nullptr;
    int ret = 0;
    if (pStream->lockState != TARV_EAS_UNLOCKED && TARVEASLockSet(pStream, TARV_EAS_UNLOCKED) != 0)
        ret = -1;
    free(pStream);
    return ret;
}
