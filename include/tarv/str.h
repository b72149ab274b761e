/* String and buffer utilities: trimming, splitting, replacing, formatting into growing heap
 * buffers, and the reallocation helpers. Heap strings are freed with TLIBCStrFree. */
#ifndef TARV_STR_H
#define TARV_STR_H

#include <stddef.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* White space is TAB, LF, CR and blank; then one pair of enclosing double quotes goes. */
int TLIBCStrTrimSpace(char *str, char *out);

char *TLIBCStrTokR(char **pCursor, const char *delims);
int TLIBCStrSep(const char *str, const char *delims, TLIBSZLIST **pList);
int TLIBCStrTok(const char *str, const char *delims, TLIBSZLIST **pList);
int TLIBCStrSepPair(const char *line, TLIBSZLIST **pList);

int TLIBCStrReplace(char *str, const char *old, const char *newStr, char *dst, int cbDst);
int TLIBCStrDelete(char *str, const char *old, char *dst, int cbDst);
char *TLIBCStrCaseLower(char *src, int reserved, char *dst, int cbDst);
int TLIBCStrDecodeColon(const char *src, char *dst, int cbDst);

/* printf-style formatting into heap buffers that grow. When formatting or growing fails,
 * TLIBCStrSet frees the caller's buffer (and sets *pcbBuf to 0), so that
 * `buf = TLIBCStrSet(buf, &cb, ...)` never leaks. */
char *TLIBCStrGet(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *TLIBCStrSet(char *buf, int *pcbBuf, int *pLen, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void TLIBCStrFree(char *str);
int TLIBCStrCat(char **pBuf, int *pcbBuf, const char *str);

/* Reallocation that frees the block when it fails. */
void *TLIBCReallocf(void *p, size_t size);
int TLIBCCheckAndRealloc(void **pBuf, size_t *pcbAlloc, size_t cbNeed);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using StrOwner = Owner<char, TLIBCStrFree>;
}  /* namespace tarv */
#endif

#endif
