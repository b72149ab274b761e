/* Configuration files: key=value files. Writers rewrite a file through a temporary file
 * beside it, so that readers never see a half-written file; none of these functions takes
 * a lock (callers that share a file take the named file lock around the call). */
#ifndef TARV_FILE_H
#define TARV_FILE_H

#include "tarv/hash.h"
#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* TLIBCFileGetKeyValue: the last line with the key counts instead of the first. */
#define TLIB_FILE_MATCH_LAST 0x1

/* Key=value files. Lines beginning with "#" or ";" are comments; keys and values are
 * trimmed of TAB, LF, CR and blanks and of one pair of enclosing double quotes; keys
 * compare case-sensitively. Line formats hold the key's and the value's "%s"
 * ("%s=%s\n" when NULL). Writers refuse keys and values holding LF or CR. */
int TLIBCFileGetKeyValue(const char *path, const char *key, char *buf, int cbBuf, int flags);
int TLIBCFileCheckKeyValue(const char *path, const char *key, const char *text, int blDefault);
int TLIBCFileGetPair(const char *path, TLIBSZHASH **pHash);
int TLIBCFileGetKeys(const char *path, TLIBSZLIST *keys, TLIBSZHASH **pHash, const char *separator);
int TLIBCFileLineKeyMatch(char *line, const char *key);
int TLIBCFileSetKeyValue(const char *path, const char *key, const char *value, const char *lineFormat);
int TLIBCFileSetKeys(const char *path, TLIBSZHASH *set, TLIBSZHASH *remove, const char *lineFormat);
int TLIBCFileRemoveKey(const char *path, const char *key);
int TLIBCFileCheckFormat(const char *lineFormat);

#ifdef __cplusplus
}
#endif

#endif
