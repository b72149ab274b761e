// Small text checks shared by the library's writers of configuration files.
#ifndef TARV_LIB_COMMON_TEXT_H
#define TARV_LIB_COMMON_TEXT_H

#include <cstring>
#include <string_view>

namespace tarv {

// A key or value holding LF or CR would become several lines in a line-based file, and so
// could add keys of its own.
inline bool HasLineBreak(const char *text)
{
    return text != nullptr && std::strpbrk(text, "\n\r") != nullptr;
}

// The text trimmed as configuration values are: TAB, LF, CR and blanks at both ends, then
// one pair of enclosing double quotes. A view into the text, nothing copied.
inline std::string_view TrimSpaceView(std::string_view text)
{
    auto space = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    if (end - begin >= 2 && text[begin] == '"' && text[end - 1] == '"') {
        ++begin;
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace tarv

#endif
