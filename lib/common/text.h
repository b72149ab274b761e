// Small text checks shared by the library's writers of configuration files.
#ifndef TARV_LIB_COMMON_TEXT_H
#define TARV_LIB_COMMON_TEXT_H

#include <cstring>

namespace tarv {

// A key or value holding LF or CR would become several lines in a line-based file, and so
// could add keys of its own.
inline bool HasLineBreak(const char *text)
{
    return text != nullptr && std::strpbrk(text, "\n\r") != nullptr;
}

}  // namespace tarv

#endif
