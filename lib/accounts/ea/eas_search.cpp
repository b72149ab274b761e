#include <cstring>

#include "tarv/ea.h"
#include "tarv/error.h"

int TARVEASSearch(TARVEASTREAM *pStream, const char *szName)
{
    if (pStream == nullptr || szName == nullptr || pStream->fd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // From the last: of two equal names the later one wins.
    for (int i = pStream->header.attrCount - 1; i >= 0; --i) {
        const char *name = pStream->entries[i].name;
        if (name != nullptr && strcmp(name, szName) == 0)
            return i;
    }
    TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
    return -1;
}
