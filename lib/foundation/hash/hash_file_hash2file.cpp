#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/line_format.h"
#include "common/text.h"
#include "hash_internal.h"
#include "tarv/error.h"

using namespace tarv::hash;

int TLIBCSzHashToFile(FILE *fp, const char *section, TLIBSZHASH *hash, const char *lineFormat)
{
    if (!TLIBC_CHECK_ARG(nullptr != fp))
        return -1;
    if (lineFormat == nullptr)
        lineFormat = "%s=%s\n";
    if (!tarv::LineFormatOk(lineFormat)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Refused before anything is written, so that a bad pair leaves no partial section.
    bool lineBreak = tarv::HasLineBreak(section);
    for (int i = 0; hash != nullptr && !lineBreak && i < hash->nSlots; ++i)
        lineBreak = IsUsed(hash, i) && (tarv::HasLineBreak(KeyAt(hash, i)) ||
                                        tarv::HasLineBreak(ValueAt(hash, i)));
    if (lineBreak) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (section != nullptr && fprintf(fp, "[%s]\n", section) < 0) {
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
        return -1;
    }
    if (hash == nullptr)
        return 0;
    try {
        for (int i = 0; i < hash->nSlots; ++i) {
            if (!IsUsed(hash, i))
                continue;
            // Quoted when needed, so that a value with its own blanks or quotes reads back
            // as it was given instead of losing them a little on every rewrite.
            const std::string key = tarv::KeyThatReadsBack(KeyAt(hash, i));
            const std::string value = tarv::ValueThatReadsBack(lineFormat, key.c_str(), ValueAt(hash, i));
            // A key that would start its line with "[", "#" or ";" (read from a line that
            // began with blanks) goes after one blank: at the start of a line it would end
            // the section for readers or be kept as a comment besides the pair by rewriters.
            const char first = key[0];
            const bool shift = strncmp(lineFormat, "%s", 2) == 0 && (first == '[' || first == '#' || first == ';');
            if ((shift && fputc(' ', fp) == EOF) || fprintf(fp, lineFormat, key.c_str(), value.c_str()) < 0) {
                TLIBC_ERR_SET(TLIB_ERR_WRITE);
                return -1;
            }
        }
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}
