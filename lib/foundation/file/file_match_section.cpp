/*
 * Recognizes section header lines, either any "[...]" or the one of a given name. White space may
 * follow the bracket but not precede it, and a line ends at its length or an earlier zero.
 */
#include <cctype>
#include <cstring>

#include "tarv/error.h"
#include "tarv/file.h"

namespace {

// The cast is needed because isspace is undefined for negative char values.
bool IsSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

int TLIBCFileIsSectionLine(const char *line, int length)
{
    if (line == nullptr || length <= 0)
        return 0;
    size_t n = strnlen(line, static_cast<size_t>(length));
    if (n == 0 || line[0] != '[')
        return 0;
    while (n > 0 && IsSpace(line[n - 1]))
        --n;
    return n >= 2 && line[n - 1] == ']' ? 1 : 0;
}

int TLIBCFileMatchSection(const char *line, int length, const char *name)
{
    if (line == nullptr || name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const size_t n = length > 0 ? strnlen(line, static_cast<size_t>(length)) : 0;
    const size_t cbName = strlen(name);
    // Exactly "[", the name, "]", then only white space.
    if (n < cbName + 2 || line[0] != '[' || memcmp(line + 1, name, cbName) != 0 || line[cbName + 1] != ']')
        return 0;
    // For the name "net", "[net] \n" is checked from offset 5 and matches, while "[net]x" does
    // not.
    for (size_t i = cbName + 2; i < n; ++i) {
        if (!IsSpace(line[i]))
            return 0;
    }
    return 1;
}
