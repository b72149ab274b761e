// How one line of a key=value file is read: shared by the readers and writers.
#ifndef TARV_LIB_FILE_KEY_LINE_H
#define TARV_LIB_FILE_KEY_LINE_H

#include <string>
#include <string_view>

#include "tarv/hash.h"
#include "tarv/list.h"

namespace tarv::file {

// The text trimmed as configuration values are: TAB, LF, CR and blanks at both ends, then
// one pair of enclosing double quotes. A NUL ends the text, as for the C string functions.
std::string_view TrimmedView(std::string_view text);

inline std::string Trimmed(std::string_view text)
{
    return std::string(TrimmedView(text));
}

inline bool IsComment(std::string_view line)
{
    return !line.empty() && (line[0] == '#' || line[0] == ';');
}

// A non-comment line split at its key. The key is the first field before an "=" (leading
// "=" characters passed over), trimmed, as a view into the line; keyEnd is the position of
// the "=" that ends it, npos for a line without one (a key without a value).
struct KeyLine {
    std::string_view key;
    size_t keyEnd = std::string_view::npos;

    bool HasValue() const { return keyEnd != std::string_view::npos; }
    // The value: the rest of the line after the key's "=", trimmed.
    std::string Value(std::string_view line) const;
    // The line's own text before the key's "=", exactly as it stands (for a line without
    // "=", the line without its line end).
    std::string_view Prefix(std::string_view line) const;
};

KeyLine SplitKeyLine(std::string_view line);

// Splits one line into key and value and stores them in *pHash, using list as scratch.
// 1 stored; 0 when the line is no pair (the error record is then left as it was); -1 on
// failure, with the error record set.
int PairLineToHash(const std::string &line, TLIBSZLIST *&list, TLIBSZHASH **pHash);

}  // namespace tarv::file

#endif
