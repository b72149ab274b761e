#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"

int TLIBServiceConfPortIsValid(const char *text)
{
    if (text == nullptr || *text == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // Checked digit by digit, so that a long text cannot wrap into a small port.
    long value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || (value = value * 10 + (*p - '0')) > 65535) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            TARV_LOG(LOG_ERR, "illegal ports number, port=%s, tarverr=" TLIBC_ERR_FMT, text, TLIBC_ERR_ARGS);
            return 0;
        }
    }
    return 1;
}
