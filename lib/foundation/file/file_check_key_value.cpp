/*
 * Compares a key's value with a text, ignoring case, and returns 1 or 0, or blDefault when the key
 * is not found.
 */
#include <strings.h>
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"

int TLIBCFileCheckKeyValue(const char *path, const char *key, const char *text, int blDefault)
{
    if (!TLIBC_CHECK_ARG(nullptr != path) || !TLIBC_CHECK_ARG(nullptr != key) ||
        !TLIBC_CHECK_ARG(nullptr != text))
        return 0;
    char value[512];
    const int ret = TLIBCFileGetKeyValue(path, key, value, sizeof(value), 0);
    // A result of 0 is not enough for the default: the recorded error must be NOT_FOUND, and other
    // failures give 0.
    if (ret == 0 && TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
        return blDefault;
    if (ret <= 0) {
        TARV_LOG(LOG_DEBUG, "TLIBCFileGetKeyValue(%s) failed " TLIBC_ERR_FMT,
                 key, TLIBC_ERR_ARGS);
        return 0;
    }
    return strcasecmp(value, text) == 0 ? 1 : 0;
}
