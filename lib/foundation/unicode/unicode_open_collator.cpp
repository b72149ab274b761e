#include <unicode/ucol.h>

#include "tarv/error.h"
#include "tarv/unicode.h"

// Opened once and kept for the life of the process: sorted lists compare often.
static UCollator *s_collator = nullptr;

UCollator *TLIBCUnicodeOpenCollator(void)
{
    if (s_collator != nullptr)
        return s_collator;
    const char *locale = nullptr;
    if (TLIBCUnicodeGetLocale(nullptr, &locale) < 0)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UCollator *coll = ucol_open(locale, &status);
    if (U_FAILURE(status) || coll == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return nullptr;
    }
    s_collator = coll;
    return s_collator;
}
