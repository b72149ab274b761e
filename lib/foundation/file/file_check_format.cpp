#include "common/line_format.h"
#include "tarv/error.h"
#include "tarv/file.h"

// A line format is handed to printf with exactly a key and a value, so it may hold two
// string conversions and nothing that would take another argument.
int TLIBCFileCheckFormat(const char *lineFormat)
{
    if (lineFormat == nullptr || tarv::LineFormatOk(lineFormat))
        return 1;
    TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
    return 0;
}
