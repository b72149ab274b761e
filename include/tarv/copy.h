/* Copies of files and folder trees between volumes, with their DOS attributes, owner,
 * times, ACL and Mac metadata (tarv/ea.h). */
#ifndef TARV_COPY_H
#define TARV_COPY_H

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "tarv/file_stat.h"
#include "tarv/ea_path.h" /* TARVCopyStrReplaceFatReservedChar */

#ifdef __cplusplus
extern "C" {
#endif

/* Callbacks of the copies. The results of the progress and error callbacks are ignored. */
typedef int (*TARV_COPY_PROGRESS_FN)(int64_t llJustCopied, int64_t llFileCopied);
typedef int (*TARV_COPY_ERROR_FN)(const char *szPath, uint16_t code);
/* Non-zero cancels. */
typedef int (*TARV_COPY_CANCEL_FN)(void);
/* 0 with a new target path in szBuf; non-zero refuses. */
typedef int (*TARV_COPY_RENAME_FN)(const char *szPath, char *szBuf, int cbBuf);

/* What to do with an existing target file (word 0). */
#define TARV_COPY_EXIST_FAIL      (-1) /* 0xA300 */
#define TARV_COPY_EXIST_SKIP      0    /* counts as done */
#define TARV_COPY_EXIST_OVERWRITE 1

#define TARV_COPY_DEFAULT_UID 1024
#define TARV_COPY_DEFAULT_GID 100
#define TARV_COPY_ACL_TOOL "/usr/tarv/bin/tarvacltool"

/* Options of the copy routines; NULL means all zero (uid and gid then 1024 and 100). It
 * never leaves the process. */
typedef struct _tag_TARVCOPYOPT_ {
    int32_t existTarget;        /* 0: TARV_COPY_EXIST_* */
    int32_t blMove;             /* 1: rename first; after a copy across file systems remove the source */
    int32_t blStopOnError;      /* 2: a failing entry ends the folder walk with -1 (else it is skipped) */
    int32_t blKeepOwner;        /* 3: the source's uid and gid (else, as root, words 12 and 13) */
    int32_t blCopyAcl;          /* 4: "tarvacltool -copy" */
    int32_t blEnforceInherit;   /* 5: "tarvacltool -enforce-inherit" (TARVCopyFileCopyAndInherit) */
    int32_t blClearArchive;     /* 6: clear the source's archive bit after copying */
    TARV_COPY_PROGRESS_FN pfnProgress; /* 7 */
    TARV_COPY_ERROR_FN pfnError;       /* 8 */
    TARV_COPY_CANCEL_FN pfnCancel;     /* 9 */
    TARV_COPY_RENAME_FN pfnRename;     /* 10 */
    int32_t blOldMetaFolder;    /* 11: the old-folder flag of TARVEACopy */
    uint32_t uid;               /* 12: owner of copies made as root; 0 means 1024 */
    uint32_t gid;               /* 13: 0 means 100 */
    int32_t blNoMediaIndex;     /* 14: 1: no media-index updates */
} TARVCOPYOPT;

/* Copies (or with blMove moves, by rename where it can) one regular file; dstFs is the
 * target's FS_TYPE or -1 to find it, blBelowShare the file-index flag of TARVEACopy.
 * 0 when the file was copied or moved, but also when an existing target was skipped
 * (word 0 = 0), when source and target are the same file, and when the copy was
 * cancelled (the partial target is removed): 0 does not mean copied. -1 with the error
 * record set, and the error callback told, on failure. The target is never written
 * through a symbolic link: an overwriting copy replaces a link at the target's name (a
 * link is never the same file, whatever it leads to), and a source or target that is not
 * a regular file fails at once. The size checks (FAT's 4 GiB, the free space for files over 128 MiB) come before
 * the target is opened, so a refused copy leaves an existing target as it was. */
int TARVCopyFileCopy(const char *szSrc, const char *szDst, const TARVCOPYOPT *pOpt, int dstFs, int blBelowShare);
/* TARVCopyFileCopy with the umask at 0; then, when it gave 0, word 6 clears the source's
 * archive bit (on the file the copy read, never through a name swapped meanwhile) and word
 * 5 enforces ACL inheritance on the target. */
int TARVCopyFileCopyAndInherit(const char *szSrc, const char *szDst, const TARVCOPYOPT *pOpt);
/* Copies up to llSize bytes (less at the end of the input) through one 8 MiB buffer,
 * asking pfnCancel before each chunk (0xA600 when it answers non-zero). 0, or -1. */
int TARVCopyFileCopyFd(int fdIn, int fdOut, int64_t llSize, TARV_COPY_PROGRESS_FN pfnProgress,
                       TARV_COPY_CANCEL_FN pfnCancel);
/* Opens a regular file: the descriptor, or -1 (0x0900 when it cannot be opened, errno
 * kept; no code for something that is not a regular file). The open never blocks on a
 * FIFO or a device; the descriptor is blocking again afterwards. The status goes into
 * pStat, or else into pTarvStat (basic status, attributes and creation time). */
int TARVCopyOpenAndCheckIsRegular(const char *szPath, int flags, mode_t mode, struct stat *pStat,
                                  TARVSTAT *pTarvStat);

/* Copies a folder tree (with blMove moves it, by rename where it can). 0, but also when
 * the walk was cancelled and when entries failed without word 2: 0 then does not mean a
 * complete copy. A caller that removes the source afterwards sets word 2, asks its
 * cancel callback once more and checks the copy against the source. -1 with the error
 * record set. A target inside the source is refused (0x0D00), a link at a folder's
 * target name is not a folder (0xA000), and an entry path that does not fit 4,096 bytes
 * fails that entry (0xC300). */
int TARVCopyFileCopyDirectory(const char *szSrc, const char *szDst, const TARVCOPYOPT *pOpt);

/* Copies a folder tree to another volume through the staging folder "@tmp" beside dst
 * (made when missing; other copies staged there stay), moves it into place ("mv -f",
 * mode 0777) and, unless keep is set, removes the source. The source goes only after a
 * complete copy: stopped at the first failing entry, not cancelled (0xA600) and checked
 * against the source (0x3B00). 0, or -1 with no staging copy left. */
int TARVCopyDirToExternal(const char *szSrc, const char *szDst, int keep, const TARVCOPYOPT *pOpt);

/* The FAT name rule of the copies, TARVCopyStrReplaceFatReservedChar, is declared in
 * tarv/ea_path.h (included above): the side files of the metadata follow the same rule. */

#ifdef __cplusplus
}
#endif

#endif
