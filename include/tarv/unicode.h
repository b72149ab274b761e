/* Case-insensitive comparison, upper-casing and counting of UTF-8 names (ICU). */
#ifndef TARV_UNICODE_H
#define TARV_UNICODE_H

#include <unicode/utypes.h>

#ifdef __cplusplus
extern "C" {
#endif

int TLIBCUnicodeGetLocale(const char *name, const char **pLocale);
struct UCollator *TLIBCUnicodeOpenCollator(void);
int TLIBCUnicodeUTF16StrUpper(const UChar *src, UChar **pDst, int capacity);
int TLIBCUnicodeUTF8StrUpper(const char *src, char *dst, int cbDst);
int TLIBCUnicodeUTF8StrCaseCmp(const char *a, const char *b);
int TLIBCUnicodeUTF8StrCountChar(const char *s);

#ifdef __cplusplus
}
#endif

#endif
