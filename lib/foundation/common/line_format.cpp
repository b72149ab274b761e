#include "common/line_format.h"

#include <cctype>

namespace tarv {

bool LineFormatOk(const char *lineFormat)
{
    // Expected in this order: "%s", "=", "%s", newline.
    enum { kFirst, kEquals, kSecond, kNewline, kDone } want = kFirst;
    int conversions = 0;
    for (const char *p = lineFormat; *p != '\0'; ++p) {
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
        if (*p != 's' || (want != kFirst && want != kSecond))
            return false;  // another conversion, or a second one before the "="
        want = want == kFirst ? kEquals : kNewline;
    }
    return conversions == 2 && want == kDone;
}

}  // namespace tarv
