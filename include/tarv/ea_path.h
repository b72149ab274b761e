/* Where the metadata of a file lives: the "@eaDir" folder beside it. Layout 1 (current):
 * <dir>/@eaDir/<name>@<stream>; layout 0 (old, and the share file-index files):
 * <dir>/@eaDir/<name>/<stream>. The path builders create nothing; TARVEAMkdir makes the
 * folders. The AppleDouble side file of a file on FAT and NTFS is <dir>/._<name>. */
#ifndef TARV_EA_PATH_H
#define TARV_EA_PATH_H

#include "tarv/error.h"
#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The stream path; in layout 1 a name over 242 bytes is shortened to 242 with a marker
 * character. 0, or -1 (0x0D00; 0xC300 and errno ENAMETOOLONG when it does not fit cbOut
 * or 4096 bytes). */
int EAPath(int layout, const char *szPath, const char *szStream, char *szOut, int cbOut);
/* Layout 0: <dir>/@eaDir/<name>; any other layout: <dir>/@eaDir. 0, or -1 (0x0D00 with
 * errno ENOENT; 0xC300 with ENAMETOOLONG). */
int TARVEADirPath(int layout, const char *szPath, char *szOut, int cbOut);
/* Kind 0: EAPath. Kind 1: "._" and the given name (relative to the file's folder);
 * layout 0 is refused (0x0D00). 0, or -1 (0xC300 with ENAMETOOLONG when it does not fit). */
int TARVEAPathByType(int layout, const char *szPath, const char *szStream, char *szOut, int cbOut, int kind);
/* <dir>/._<name>. 0, or -1 (0xC300 for a base name over 253 bytes or a result that does
 * not fit cbOut). */
int TARVEAADPath(const char *szPath, char *szOut, int cbOut);
/* The FAT name rule, for copies and side files on FAT: szOut := szPath with each FAT
 * reserved character of its last component (the double quote, "*", "/", ":", "<", ">",
 * "?", the backslash, "|", line feed and carriage return) replaced by "-": "%s/%s" of the
 * folder part and the new name, so that "/a:b" gives "//a-b". 0, or -1 (0x0D00 for "/" or
 * a relative path; 0xC300 when the result does not fit cbOut: it is never cut). */
int TARVCopyStrReplaceFatReservedChar(const char *szPath, char *szOut, int cbOut);

/* Results of TARVEACheckADFile. */
#define TARV_EA_AD_VALID      0
#define TARV_EA_AD_ERROR     (-1) /* bad argument or allocation failure */
#define TARV_EA_AD_NOT_AD    (-2) /* not a "._" name */
#define TARV_EA_AD_BAD_MAGIC (-3) /* not a readable regular file with the AppleDouble magic */
#define TARV_EA_AD_ALONE     (-4) /* no companion file */
int TARVEACheckADFile(const char *szPath);

/* Creates a metadata folder as root (mode 0777, the metadata ACL, invisible on HFS+);
 * with withParent its parent first. Only "@eaDir" folders and the per-file folders in
 * them are made (else 0x0D00). An existing folder is left as it is. 0, or -1. */
int TARVEAMkdir(int withParent, const char *szEADirPath);
/* Creates one metadata folder; EEXIST is success and changes nothing. 0, or -1
 * (0x3C00 mkdir, 0x2A00 mode, ACL tool or Finder information). */
int EAMkdirWithAcl(const char *szEADirPath);

/* 1 when the name (the base name of an absolute path, else the whole text) is a hidden
 * metadata folder name ("@eaDir", "@tmp", case ignored), 0 when not, -1 for NULL. */
int TARVEAIsHiddenDir(const char *szPath);
int TARVEAIsHiddenDirName(const char *szName);
/* Pushes "@eaDir" and "@tmp" to *pList. 0, or -1. */
int TARVEAHiddenDirListGet(TLIBSZLIST **pList);

#ifdef __cplusplus
}
#endif

#endif
