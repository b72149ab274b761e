/*
 * Hands out the process's collation locale once it is found in the supported list. A successful
 * check is remembered, so later calls with a null name skip the search. The caller gets a pointer
 * to the shared g_locale itself and must not free it.
 */
#include <cstring>

#include "tarv/error.h"
#include "tarv/unicode.h"
#include "unicode_internal.h"

namespace tarv::unicode {
char g_locale[32] = "";
bool g_localeChecked = false;
}  // namespace tarv::unicode

namespace {
// The empty name is ICU's root collation.
const char *const kSupportedLocales[] = {
    "",      "de_DE", "en_US", "es_ES",      "fr_FR",        "it_IT",
    "ja_JP", "ko_KR", "pt_BR", "zh__PINYIN", "zh_TW_STROKE",
};
}  // namespace

int TLIBCUnicodeGetLocale(const char *name, const char **pLocale)
{
    using namespace tarv::unicode;
    if (pLocale == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!g_localeChecked || name != nullptr) {
        bool found = false;
        // The initial empty locale matches the first entry, so the default passes.
        for (const char *supported : kSupportedLocales)
            found = found || strcmp(g_locale, supported) == 0;
        if (!found) {
            TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
            return -1;
        }
        g_localeChecked = true;
    }
    *pLocale = g_locale;
    // Success is 1, not 0, so callers test for a negative result.
    return 1;
}
