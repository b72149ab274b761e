/*
 * Refuses a configuration value with a control character, since a line break would begin another
 * option, and, if backslashEnds is set, one ending in a backslash.
 */
#include "wins_internal.h"

namespace tarv::wins {

bool SafeConfValue(std::string_view value, bool backslashEnds)
{
    for (const char c : value) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fall below 0x20;
        // unsigned, they pass.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return false;
    }
    return !(backslashEnds && !value.empty() && value.back() == '\\');
}

}  // namespace tarv::wins
