/*
 * Copies the name of one protocol table row into the caller's buffer. A row outside the table or a
 * buffer without room for the terminator gives -1 rather than a cut name.
 */
#include <cstring>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"

int TLIBServiceConfProtocolNameGet(int row, char *buf, int cbBuf)
{
    if (!TLIBC_CHECK_ARG(0 <= row && row < tarv::service::kProtocolRows) || !TLIBC_CHECK_ARG(nullptr != buf) ||
        !TLIBC_CHECK_ARG(0 < cbBuf))
        return -1;
    const char *name = tarv::service::kProtocols[row].name;
    const size_t cb = strlen(name) + 1;
    if (cb > static_cast<size_t>(cbBuf)) {
        TLIBC_ERR_SET(TLIB_ERR_RANGE);
        TARV_LOG(LOG_ERR, "input array too small" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    memcpy(buf, name, cb);
    return 0;
}
