#include <cctype>

#include "tarv/error.h"
#include "tarv/file.h"

// A line format is handed to printf with exactly a key and a value, so it may hold two
// string conversions and nothing that would take another argument.
int TLIBCFileCheckFormat(const char *lineFormat)
{
    if (lineFormat == nullptr)
        return 1;
    // Expected in this order: "%s", "=", "%s", newline.
    enum { kFirst, kEquals, kSecond, kNewline, kDone } want = kFirst;
    int conversions = 0;
    bool bad = false;
    for (const char *p = lineFormat; *p != '\0' && !bad; ++p) {
        if (*p != '%') {
            if ((want == kEquals && *p == '=') || (want == kNewline && *p == '\n'))
                want = want == kEquals ? kSecond : kDone;
            continue;
        }
        if (p[1] == '%') {
            ++p;
            continue;
        }
        // A string conversion, with at most a "-" flag, a width and a precision.
        ++p;
        while (*p == '-')
            ++p;
        while (isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '.') {
            ++p;
            while (isdigit(static_cast<unsigned char>(*p)))
                ++p;
        }
        ++conversions;
        if (*p != 's' || (want != kFirst && want != kSecond)) {
            bad = true;  // another conversion, or a second one before the "="
            break;
        }
        want = want == kFirst ? kEquals : kNewline;
    }
    if (!bad && conversions == 2 && want == kDone)
        return 1;
    TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
    return 0;
}
