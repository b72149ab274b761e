/*
 * Accepts, with 1, a name of 1 to 127 letters, digits, plus signs, underscores, dots and hyphens
 * that does not start with a hyphen and is not a lone dot or two dots; otherwise gives 0.
 */
#include <cstring>

#include "tarv/space.h"

int SpaceLVNameIsValid(const char *name)
{
    // The name becomes a path under "/dev": ".." there would be "/dev" itself.
    if (name == nullptr || name[0] == '\0' || name[0] == '-' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return 0;
    const size_t len = strnlen(name, 128);
    if (len > 127)
        return 0;
    for (size_t i = 0; i < len; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '_' || c == '.' || c == '-';
        if (!ok)
            return 0;
    }
    return 1;
}
