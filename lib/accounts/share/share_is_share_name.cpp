/*
 * Checks a share name for length and permitted characters, answering 1 or 0.
 */
#include <cctype>
#include <cstring>

#include "tarv/share.h"
#include "tarv/unicode.h"

int BlTLIBIsShareName(const char *szName)
{
    if (szName == nullptr || szName[0] == '\0')
        return 0;
    // The limit of 32 counts characters, not bytes, so a name in a multi-byte script may be longer
    // in bytes.
    const int chars = TLIBCUnicodeUTF8StrCountChar(szName);
    if (chars < 0 || chars > 32)
        return 0;
    const size_t n = strlen(szName);
    if (szName[0] == ' ' || szName[0] == '-' || szName[n - 1] == ' ')
        return 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(szName[i]);
        if (c >= 0x80)
            continue;  // part of a multi-byte character
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != ' ' && c != '-' && c != '.' && c != '_')
            return 0;
    }
    return 1;
}
