/*
 * Compares two UTF-8 strings regardless of case by upper-casing both and collating the results. An
 * error gives -2, which a caller testing only for a negative result would take for "less".
 */
#include <unicode/ucol.h>

#include "tarv/error.h"
#include "tarv/unicode.h"
#include "unicode_internal.h"

int TLIBCUnicodeUTF8StrCaseCmp(const char *a, const char *b)
{
    using namespace tarv::unicode;
    if (a == nullptr || b == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -2;
    }
    UCollator *coll = TLIBCUnicodeOpenCollator();
    if (coll == nullptr)
        return -2;

    // Upper-casing rather than folding, so "ß" meets "SS" as the stored keys do.
    UBuffer upperA, upperB;
    if (Utf8ToUpperUtf16(a, upperA) < 0 || Utf8ToUpperUtf16(b, upperB) < 0)
        return -2;
    // Length -1 makes ICU read up to the NUL that the upper-casing leaves room for.
    switch (ucol_strcoll(coll, upperA.get(), -1, upperB.get(), -1)) {
    case UCOL_LESS:
        return -1;
    case UCOL_EQUAL:
        return 0;
    default:
        return 1;
    }
}
