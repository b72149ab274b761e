// State and conversion helpers shared by the Unicode functions.
#ifndef TARV_LIB_UNICODE_INTERNAL_H
#define TARV_LIB_UNICODE_INTERNAL_H

#include <unicode/utypes.h>

#include "common/guard.h"

namespace tarv::unicode {

// The process's collation locale: empty (root rules) unless someone sets it.
extern char g_locale[32];
extern bool g_localeChecked;

// UTF-16 buffers are malloc'ed because the upper-casing may realloc them.
using UBuffer = tarv::MallocPtr<UChar>;

// Converts NUL-terminated UTF-8 to UTF-16 in a new buffer and gives its length in
// units; -1 with the error record set on failure.
int Utf8ToUtf16(const char *src, UBuffer &out);

// UTF-8 text to its upper-cased UTF-16 form; length in units, or -1 with the record set.
int Utf8ToUpperUtf16(const char *src, UBuffer &out);

}  // namespace tarv::unicode

#endif
