// Small text checks shared by the library's writers of configuration files.
#ifndef TARV_LIB_COMMON_TEXT_H
#define TARV_LIB_COMMON_TEXT_H

#include <cstdio>
#include <cstring>
#include <string>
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

// The value to hand to a checked line format (two string conversions, the key's and the
// value's) so that a reader, trimming as TrimSpaceView does, reads back exactly value: the
// value itself, or the value in double quotes when its own blanks or quotes would be
// trimmed away. Throws std::bad_alloc.
inline std::string ValueThatReadsBack(const char *lineFormat, const char *key, const char *value)
{
    auto readBack = [&](const char *v) {
        const int n = std::snprintf(nullptr, 0, lineFormat, key, v);
        if (n < 0)
            return false;
        std::string line(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(line.data(), line.size(), lineFormat, key, v);
        line.resize(static_cast<size_t>(n));
        const size_t eq = line.find('=', std::strlen(key));
        return eq != std::string::npos && TrimSpaceView(std::string_view(line).substr(eq + 1)) == value;
    };
    if (readBack(value))
        return value;
    std::string quoted = std::string("\"") + value + "\"";
    return readBack(quoted.c_str()) ? quoted : std::string(value);
}

// The key as it is written so that readers, who trim it and drop one pair of enclosing
// quotes, get it back: quoted when it has such blanks or quotes of its own.
inline std::string KeyThatReadsBack(const char *key)
{
    if (TrimSpaceView(key) == key)
        return key;
    std::string quoted = std::string("\"") + key + "\"";
    return TrimSpaceView(quoted) == key ? quoted : std::string(key);
}

// Copies a stored account record's name (the value up to its first ":", stopping at a NUL)
// into buf of cb bytes (cb > 0). 1 copied; 0 when the name does not fit (buf then holds its
// cut start); -1 when the value ends before any ":" (buf then empty).
inline int CopyStoredName(std::string_view value, char *buf, size_t cb)
{
    for (size_t i = 0;; ++i) {
        if (i >= cb) {
            buf[cb - 1] = '\0';
            return 0;
        }
        if (i >= value.size() || value[i] == '\0') {
            buf[0] = '\0';
            return -1;
        }
        if (value[i] == ':') {
            buf[i] = '\0';
            return 1;
        }
        buf[i] = value[i];
    }
}

}  // namespace tarv

#endif
