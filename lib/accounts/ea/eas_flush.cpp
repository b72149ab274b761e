#include <unistd.h>

#include "tarv/ea.h"
#include "tarv/error.h"

int TARVEASFlush(TARVEASTREAM *pStream)
{
    if (pStream == nullptr || pStream->fd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (fsync(pStream->fd) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);  // the code the stream's callers know for a failed sync
        return -1;
    }
    return 0;
}
