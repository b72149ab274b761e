// The one quoting helper for values inserted into a shell command line.
#ifndef TARV_LIB_COMMON_SHELL_QUOTE_H
#define TARV_LIB_COMMON_SHELL_QUOTE_H

#include <string>

namespace tarv {

// Single quotes, each ' written as '\'': the value stays one word whatever it holds.
std::string ShellQuote(const std::string &value);

}  // namespace tarv

#endif
