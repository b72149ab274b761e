/*
 * Writes a string hash to a stream as an optional [section] line followed by one formatted line
 * per used slot, in slot order. A null hash writes only the section line. Nothing is flushed, so
 * some write errors can first show when the caller flushes or closes fp.
 */
#include <cstdio>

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
    // The format reaches fprintf with exactly two strings, key then value; further conversions
    // would read arguments that were never passed.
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
    for (int i = 0; i < hash->nSlots; ++i) {
        if (IsUsed(hash, i) && fprintf(fp, lineFormat, KeyAt(hash, i), ValueAt(hash, i)) < 0) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            return -1;
        }
    }
    return 0;
}
