/* Case-insensitive comparison, upper-casing and counting of UTF-8 names (ICU). */
#ifndef TARV_UNICODE_H
#define TARV_UNICODE_H

#include <unicode/utypes.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets *pLocale to the process's collation locale (empty: root rules) and returns 1;
 * -1 with 0x2000 when that locale is not a supported one. A non-NULL name forces the
 * check again; it does not change the locale. */
int TLIBCUnicodeGetLocale(const char *name, const char **pLocale);

/* The process's collator, opened on first use and never closed; NULL on failure
 * (0x0900 when ICU cannot open it). */
struct UCollator *TLIBCUnicodeOpenCollator(void);

/* Upper-cases the NUL-terminated src into *pDst, a malloc'ed buffer of capacity units;
 * the buffer is realloc'ed when the result does not fit, so the result is always
 * NUL-terminated. Returns the length in units, -1 on failure (0x0D00, 0x0200, 0x8000). */
int TLIBCUnicodeUTF16StrUpper(const UChar *src, UChar **pDst, int capacity);

/* Upper-cases UTF-8 text and returns the byte length of the result. The text is copied
 * into dst only when that length is below cbDst; otherwise dst is left empty and the
 * length still tells what is needed. Upper-casing may lengthen a text ("ǰ" becomes
 * "J" and a combining caron), so a buffer of the source's own size is not always
 * enough: callers that size buffers ask for the length first with cbDst 0.
 * -1 on failure (0x0D00, 0x0200, 0x8000). */
int TLIBCUnicodeUTF8StrUpper(const char *src, char *dst, int cbDst);

/* -1, 0 or 1 as the root collation orders the upper-cased forms of a and b; -2 on
 * failure (0x0D00 for NULL, 0x0200, 0x8000 for text that is not UTF-8). */
int TLIBCUnicodeUTF8StrCaseCmp(const char *a, const char *b);

/* The number of code points of s; -1 on failure (0x0D00, 0x0200, 0x8000). */
int TLIBCUnicodeUTF8StrCountChar(const char *s);

#ifdef __cplusplus
}
#endif

#endif
