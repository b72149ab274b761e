/*
 * Takes the name out of a section line, so "[photo]" gives "photo"; a line without "[" is copied
 * from its start.
 */
#include <cstring>

#include "tarv/error.h"
#include "tarv/share.h"

int TARVShareParseSectionName(const char *szLine, char *szBuf, int cbBuf)
{
    if (szLine == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *open = strchr(szLine, '[');
    const char *from = open != nullptr ? open + 1 : szLine;
    // A longer name is cut to fit the buffer without an error.
    const size_t n = strnlen(from, static_cast<size_t>(cbBuf - 1));
    memcpy(szBuf, from, n);
    szBuf[n] = '\0';
    if (char *close = strrchr(szBuf, ']'); close != nullptr)
        *close = '\0';
    return 0;
}
