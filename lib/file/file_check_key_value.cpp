/*
 * Compares the value of a key in a file with a text, ignoring case, and falls back to blDefault
 * when the key is not found.
 */
#include <strings.h>
#include <syslog.h>

#include "tarv/error.h"
#include "tarv/file.h"

int TLIBCFileCheckKeyValue(const char *path, const char *key, const char *text, int blDefault)
{
    if (!TLIBC_CHECK_ARG(nullptr != path) || !TLIBC_CHECK_ARG(nullptr != key) ||
        !TLIBC_CHECK_ARG(nullptr != text))
        return 0;
    char value[512];
    const int ret = TLIBCFileGetKeyValue(path, key, value, sizeof(value), 0);
    // The error record counts only after a result of 0, so a code left by earlier work cannot turn
    // a found value into the default.
    if (ret == 0 && TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
        return blDefault;
    if (ret <= 0) {
        syslog(LOG_DEBUG, "%s:%d TLIBCFileGetKeyValue(%s) failed " TLIBC_ERR_FMT, __FILE_NAME__,
               __LINE__, key, TLIBC_ERR_ARGS);
        return 0;
    }
    return strcasecmp(value, text) == 0 ? 1 : 0;
}
