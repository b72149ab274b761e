/*
 * Upper-cases a name and makes a result that does not fit an error, which TLIBCUnicodeUTF8StrUpper
 * shows only through its length.
 */
#include "group/group_internal.h"
#include "tarv/error.h"
#include "tarv/unicode.h"

namespace tarv::group {

int UpperName(const char *name, char *buf, int cbBuf)
{
    const int len = TLIBCUnicodeUTF8StrUpper(name, buf, cbBuf);
    if (len < 0)
        return -1;
    if (len >= cbBuf) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return len;
}

}  // namespace tarv::group
