/* Configuration files: key=value files, [section] files and plain line files, and small
 * file utilities. Writers rewrite a file through a temporary file beside it, so that
 * readers never see a half-written file (adding a section and appending a line at the end
 * write in place); none of these functions takes a lock (callers that share a file take
 * the named file lock around the call). */
#ifndef TARV_FILE_H
#define TARV_FILE_H

#include <stdio.h>

#include "tarv/hash.h"
#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of the key=value and line readers, the line writers and TLIBCFileEnumDir. */
#define TLIB_FILE_MATCH_LAST     0x1   /* the last matching line counts (else the first) */
#define TLIB_FILE_MATCH_PREFIX   0x2   /* the line begins with the pattern */
#define TLIB_FILE_MATCH_SUFFIX   0x4   /* the line ends with the pattern (before its newline) */
#define TLIB_FILE_ENUM_DIR       0x40  /* list directories */
#define TLIB_FILE_ENUM_FILE      0x80  /* list regular files (and links that lead to them) */
#define TLIB_FILE_ADD_AFTER      0x200 /* insert after the matching line (no pattern: append) */
#define TLIB_FILE_MATCH_CASELESS 0x400 /* compare the upper-cased UTF-8 forms */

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

/* Section files: "[name]" header lines, each followed by the key=value lines of its
 * section. Readers use the first section of a name, the rewriting functions every one;
 * text before the first header is kept by every writer. */
int TLIBCFileIsSectionLine(const char *line, int length);
int TLIBCFileMatchSection(const char *line, int length, const char *name);
int TLIBCFileEnumSection(const char *path, TLIBSZLIST **pList);
int TLIBCFileGetSection(const char *path, const char *name, TLIBSZHASH **pHash);
int TLIBCFileGetSectionValue(const char *path, const char *section, const char *key, char *buf, int cbBuf);
int TLIBCFileAddSection(const char *path, const char *name, TLIBSZHASH *hash, const char *lineFormat);
int TLIBCFileSetSection(const char *path, const char *name, const char *newName, TLIBSZHASH *hash,
                        const char *lineFormat);
int TLIBCFileSetSectionValue(const char *path, const char *section, const char *key, const char *value,
                             const char *lineFormat);
int TLIBCFileRemoveSection(const char *path, const char *name);
/* mode bit 0x1 set: replace the sections of the name (under newName when not NULL);
 * clear: remove them. */
int TLIBCFileModifySection(const char *path, const char *name, const char *newName, TLIBSZHASH *hash, int mode,
                           const char *lineFormat);

/* Line files. A line whose first character is "#" or ";" never matches a pattern; without
 * TLIB_FILE_MATCH_PREFIX or _SUFFIX the pattern may stand anywhere in the line. Written
 * lines are the caller's text followed by "\n". */
int TLIBCFileLineMatch(const char *line, const char *pattern, int flags);
int TLIBCFileGetLine(const char *path, const char *pattern, char *buf, int cbBuf, int flags);
int TLIBCFileSetLine(const char *path, const char *pattern, const char *newLine, int flags);
int TLIBCFileAddLine(const char *path, const char *pattern, const char *line, int flags);
int TLIBCFileReadLines(const char *path, TLIBSZLIST **pList);

/* File utilities. */
int TLIBCFileEnumDir(const char *dir, const char *pattern, TLIBSZLIST **pList, int flags);
int TLIBCFileCheckDir(const char *path);
int TLIBCFileExist(const char *path);
int TLIBCFileTouch(const char *path);
FILE *TLIBCFileTempfileOpen(char *templ);
int TLIBCFileRemove(const char *path);
int TLIBCFileRename(const char *from, const char *to);
int TLIBCFileUnlink(const char *path);

#ifdef __cplusplus
}
#endif

#endif
