/*
 * Wraps a value in single quotes as one shell word; an empty value becomes ''.
 */
#include "common/shell_quote.h"

namespace tarv {

std::string ShellQuote(const std::string &value)
{
    std::string quoted = "'";
    for (char c : value) {
        // A quote cannot be escaped inside single quotes, so it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace tarv
