#include <stdlib.h>

#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/ftputil.h"

namespace {
constexpr int32_t kPasvLow = 55536;
}

int TARVFTPUtilDefaultPasvPortGet(int32_t *pRange)
{
    if (!TLIBC_CHECK_ARG(nullptr != pRange))
        return -1;
    char v[16] = "";
    long maxServices = 128;
    if (TLIBCFileGetKeyValue(TLIB_INFO_DEFAULTS_CONF, "maxservices", v, sizeof(v), 0) > 0) {
        char *end = nullptr;
        maxServices = strtol(v, &end, 10);
        if (end == v)
            maxServices = 0;
    }
    pRange[0] = kPasvLow;
    // Fewer than 32 services would put the high port below the low one: the smallest
    // range is two ports.
    const long high = kPasvLow - 1 + 2 * (maxServices / 32);
    pRange[1] = high < kPasvLow + 1 ? kPasvLow + 1 : static_cast<int32_t>(high > 65535 ? 65535 : high);
    return 0;
}
