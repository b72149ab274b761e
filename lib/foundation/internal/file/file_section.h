// Pieces shared by the section-file readers and writers.
#ifndef TARV_LIB_FILE_SECTION_H
#define TARV_LIB_FILE_SECTION_H

#include <string>
#include <string_view>

#include "tarv/file.h"
#include "tarv/hash.h"

namespace tarv::file {

inline bool IsHeader(std::string_view line)
{
    return TLIBCFileIsSectionLine(line.data(), static_cast<int>(line.size())) == 1;
}

inline bool IsHeaderOf(std::string_view line, const char *name)
{
    return TLIBCFileMatchSection(line.data(), static_cast<int>(line.size()), name) == 1;
}

// The section as it is written: "[name]\n" and one line per pair of the hash in slot order,
// formatted with the line format (NULL: "%s=%s\n"). False with the error record set when the
// format, the name or a pair is refused or the text cannot be made.
bool SectionText(const char *name, TLIBSZHASH *hash, const char *lineFormat, std::string &text);

// Readers take a body comment holding "=" for a pair. When a rewrite has just written a pair
// of that key, the comment would come after it and win, so it goes.
bool CommentWrittenOver(std::string_view line, TLIBSZHASH *hash);

}  // namespace tarv::file

#endif
