/*
 * Compares lines with a plain text pattern and searches a file for the line that counts.
 * TLIBCFileLineMatch judges one line by the flags, upper-casing both sides first when case is to
 * be ignored. FindLine runs it over the file and keeps the number and text of the match.
 */
#include <cstring>
#include <new>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_line.h"
#include "file/file_rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/unicode.h"

namespace {

// Upper case may be longer than the text ("ŉ" becomes "ʼN"), so the buffer is sized
// from the upper-cased length itself.
bool Upper(const char *text, std::string &out)
{
    const int len = TLIBCUnicodeUTF8StrUpper(text, nullptr, 0);
    if (len < 0)
        return false;
    out.assign(static_cast<size_t>(len) + 1, '\0');
    // The second call must give the length the first one measured; anything else is treated as a
    // failed conversion.
    if (TLIBCUnicodeUTF8StrUpper(text, out.data(), len + 1) != len)
        return false;
    out.resize(static_cast<size_t>(len));
    return true;
}

bool Matches(const char *line, const char *pattern, int flags)
{
    const size_t cbPattern = strlen(pattern);
    // The prefix test wins when both flags are set. An empty pattern matches in all three modes.
    if (flags & TLIB_FILE_MATCH_PREFIX)
        return strncmp(line, pattern, cbPattern) == 0;
    if (flags & TLIB_FILE_MATCH_SUFFIX) {
        size_t cbLine = strlen(line);
        if (cbLine > 0 && line[cbLine - 1] == '\n')
            --cbLine;
        // For "a.conf\n" and ".conf" the length drops from 7 to 6, and the comparison starts at
        // offset 1. The length test comes first, or a short line would be read from before its
        // start.
        return cbLine >= cbPattern && memcmp(line + cbLine - cbPattern, pattern, cbPattern) == 0;
    }
    return strstr(line, pattern) != nullptr;
}

}  // namespace

int TLIBCFileLineMatch(const char *line, const char *pattern, int flags)
{
    if (line == nullptr || pattern == nullptr || flags < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // Comment lines match no pattern, not even one that begins with "#". Only the first column
    // counts, so an indented "#" is ordinary text.
    if (line[0] == '#' || line[0] == ';')
        return 0;
    if (!(flags & TLIB_FILE_MATCH_CASELESS))
        return Matches(line, pattern, flags) ? 1 : 0;
    return tarv::OrOutOfMemory(0, [&] {
        std::string upperLine, upperPattern;
        // A text that cannot be upper-cased counts as no match.
        if (!Upper(line, upperLine) || !Upper(pattern, upperPattern))
            return 0;
        return Matches(upperLine.c_str(), upperPattern.c_str(), flags) ? 1 : 0;
    });
}

namespace tarv::file {

bool FindLine(const char *path, const char *pattern, int flags, FoundLine *found, int *openErr)
{
    *found = FoundLine();
    *openErr = 0;
    struct stat st;
    bool statFailed = false;
    FilePtr fp = OpenText(path, &st, openErr, &statFailed);
    if (!fp) {
        if (statFailed) {
            *openErr = 0;
            TLIBC_ERR_SET(TLIB_ERR_STAT);
        }
        return false;
    }
    LineReader reader(fp.get());
    std::string line;
    // Every line is counted, comments too, so the number is the line's real position in the file.
    for (int number = 1; reader.Next(line); ++number) {
        if (!TLIBCFileLineMatch(line.c_str(), pattern, flags))
            continue;
        found->number = number;
        found->line = line;
        if (!(flags & TLIB_FILE_MATCH_LAST))
            break;
    }
    // A read error fails the search even after a match, because with TLIB_FILE_MATCH_LAST the
    // right line could be in the unread rest.
    if (reader.Failed()) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    return true;
}

}  // namespace tarv::file
