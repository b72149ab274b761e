// The check of a caller's key=value line format, shared by the file writers and the
// hash's own file writer.
#ifndef TARV_LIB_COMMON_LINE_FORMAT_H
#define TARV_LIB_COMMON_LINE_FORMAT_H

namespace tarv {

// Whether the format, handed to printf with exactly a key and a value, holds the two
// string conversions in the order key "=" value newline and nothing that would take
// another argument. Sets no error.
bool LineFormatOk(const char *lineFormat);

}  // namespace tarv

#endif
