/* Extended-attribute stream files: the AppleDouble side files that keep a file's named
 * attributes ("<name>@TarvEAStream") and its Finder information and resource fork
 * ("<name>@TarvResource") in the "@eaDir" folder beside it.
 *
 * The file is big-endian on disk:
 *   0 magic 0x00051607, 4 version 0x00020000, 8 filler (16 bytes), 24 entry count 2,
 *   26 descriptor {9, 50, Finder length}, 38 descriptor {2, fork start, fork length},
 *   50 Finder information (32 bytes), 82 padding (2), 84 "ATTR", 88 debug tag,
 *   92 total size, 96 data start, 100 data length, 104 reserved (12), 116 flags,
 *   118 attribute count, 120 the attribute records, then the values from data start,
 *   then the resource fork.
 * A record is {value offset 32, value length 32, flags 16, name length 8 (with the NUL),
 * the name and its NUL}, padded with zeros to (name length + 14) & ~3 bytes.
 * A Finder entry of exactly 32 bytes (a resource file) has no attribute block.
 *
 * A stream works on the caller's descriptor and never closes it. Processes exclude each
 * other through an fcntl record lock on the whole file, taken without waiting.
 *
 * Record locks belong to the process and the file, not to the stream: closing ANY
 * descriptor of the file in this process, or the unlock of another stream on it (the
 * temporary one of TARVEASEntryCountGet included), drops the lock of every stream of that
 * file in the process. Never open and close the file on the side while a stream on it
 * is held. Within one process a second stream on the same file is not excluded. */
#ifndef TARV_EA_H
#define TARV_EA_H

#include <dirent.h>
#include <stdint.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_EAS_MAGIC       0x00051607u
#define TARV_EAS_VERSION     0x00020000u
#define TARV_EAS_ATTR_MAGIC  0x41545452u /* "ATTR" */
#define TARV_EAS_FILLER      "Mac OS X        "
#define TARV_EAS_FINDER_ID   9u
#define TARV_EAS_RFORK_ID    2u
#define TARV_EAS_FINDER_OFFSET 50u
#define TARV_EAS_FINDER_SIZE 32u
#define TARV_EAS_HEADER_SIZE 120u
#define TARV_EAS_NAME_MAX    254 /* bytes of a name, its NUL not counted */

/* Lock modes and states (the values of F_RDLCK, F_WRLCK and F_UNLCK). */
#define TARV_EAS_LOCK_READ   0
#define TARV_EAS_LOCK_WRITE  1
#define TARV_EAS_UNLOCKED    2

/* Flags of TARVEASWrite. */
#define TARV_EAS_REPLACE     1 /* an existing attribute may be replaced */
#define TARV_EAS_MUST_EXIST  2 /* the attribute must exist */

typedef struct _tag_TARVEASENTRYDESC_ {
    uint32_t id;
    uint32_t offset;
    uint32_t length;
} TARVEASENTRYDESC;

/* The first 120 bytes of the file, in host byte order. */
typedef struct _tag_TARVEASHEADER_ {
    uint32_t magic;
    uint32_t version;
    char filler[16];
    uint16_t entryCount;
    TARVEASENTRYDESC desc[2];
    unsigned char finderInfo[32];
    unsigned char padding[2];
    uint32_t attrMagic;
    uint32_t debugTag;
    uint32_t totalSize;  /* where the resource fork starts */
    uint32_t dataStart;  /* offset of the first value; 120 without attributes */
    uint32_t dataLength; /* bytes of all values */
    unsigned char reserved[12];
    uint16_t flags;
    uint16_t attrCount;
} TARVEASHEADER;

/* One attribute in memory. */
typedef struct _tag_TARVEASENTRY_ {
    uint32_t offset;  /* of the value in the file */
    uint32_t length;  /* of the value */
    uint16_t flags;
    uint8_t nameLen;  /* with the NUL */
    char *name;       /* owned by the entry; NULL in a free slot */
} TARVEASENTRY;

typedef struct _tag_TARVEASTREAM_ {
    TARVEASHEADER header;
    TARVEASENTRY *entries; /* owned by the stream, capacity slots */
    int32_t fd;            /* the caller's */
    int32_t capacity;
    int32_t lockState;     /* TARV_EAS_LOCK_READ, TARV_EAS_LOCK_WRITE or TARV_EAS_UNLOCKED */
} TARVEASTREAM;

/* Opens a stream on fd holding a read (0) or write (1) lock; NULL with the error record
 * set on failure (0x0400 when another process holds a conflicting lock, 0x0A00 for a
 * header that is short or whose ranges fall outside the file). An empty file is an
 * empty stream and stays empty until the first write. */
TARVEASTREAM *TARVEASOpen(int fd, int lockMode);
/* Frees the stream and releases its lock (see the note above); the descriptor stays
 * open. -1 when the unlock failed; the stream is freed anyway. */
int TARVEASClose(TARVEASTREAM *pStream);
/* One non-waiting record lock over the whole file: 0 read, 1 write, 2 unlock. */
int TARVEASLockSet(TARVEASTREAM *pStream, int mode);
/* The number of attributes of the file on fd (0 for an empty file), read under a
 * temporary read lock that is released afterwards (see the note above). */
int TARVEASEntryCountGet(int fd);
/* Index of the attribute of that name (case-sensitive; the later of two equal names);
 * -1 with 0x2000 when absent. */
int TARVEASSearch(TARVEASTREAM *pStream, const char *szName);
/* Places size bytes of value at position inside the attribute's value (zeros before it
 * where the value was shorter) and writes header, records and values; the size, or -1.
 * A value never shrinks. An existing name without TARV_EAS_REPLACE sets EEXIST (result 0
 * for size 0, else -1); an absent one with TARV_EAS_MUST_EXIST sets ENOENT (-1). */
int TARVEASWrite(TARVEASTREAM *pStream, const char *szName, const void *pValue, uint32_t size,
                 uint32_t position, int flags);
/* Writes the 120-byte header and the attribute records. */
int TARVEASWriteHeader(TARVEASTREAM *pStream);
/* fsync of the descriptor (0x2A00 on failure). */
int TARVEASFlush(TARVEASTREAM *pStream);
/* Grows the entry table by n zeroed slots (0 means 5). */
int TARVEASAllocEntry(TARVEASTREAM *pStream, int n);
/* The descriptor (0 or 1) whose id is 9; -1 with 0x0A00 when none. */
int TARVEASGetFinderInfoIndex(TARVEASTREAM *pStream);
/* The resource fork's current start (end of the Finder entry) and length. */
int EASRForkPositionGet(TARVEASTREAM *pStream, uint32_t *pStart, uint32_t *pLength);
/* Moves the resource fork from oldStart to newStart, extending the file first when it
 * moves towards the end. */
int TARVEASMoveRFork(TARVEASTREAM *pStream, uint32_t newStart, uint32_t oldStart, uint32_t length);
/* Copies length bytes from oldStart to newStart in chunks of 16,384 bytes, from the end
 * when towardsEnd is set: 0, or -13 for EIO, -9 for ENOSPC, -5 otherwise. */
int EASMoveRFork(int fd, uint32_t length, uint32_t newStart, uint32_t oldStart, int towardsEnd);
/* Moves attribute index to the end of the table and reads the values into buffer with
 * its own value last (drop 0), or takes it out of the table and reads the others only
 * (drop 1); the values are laid back to back in table order, whatever order and gaps the
 * file had, and the offsets and data length follow. Changes memory only. */
int TARVEASUpdateEntry(TARVEASTREAM *pStream, int index, unsigned char *pBuffer, uint32_t cbBuffer,
                       int drop);
/* Copies every attribute of srcFd's stream to dstFd's (existing ones are not replaced):
 * 0, -1 - k when k attributes failed, -1 when a stream could not be opened. */
int TARVEASWriteToFd(int srcFd, int dstFd);

/* Native extended attributes (through the platform layer). The name
 * "com.apple.ResourceFork" is the HFS+ resource fork, the file "<file>/rsrc"; the fork
 * is accessed as root with the file's owner-execute bit set for the length of the
 * access, both undone afterwards. */
#define TARV_EA_RESOURCE_FORK "com.apple.ResourceFork"
#define TARV_EA_FINDER_INFO   "com.apple.FinderInfo"
/* Appends the names to *ppList (none: the list is emptied). 0, or -1. */
int TARVEAXattrEnum(const char *szPath, TLIBSZLIST **ppList);
/* The value's length (cbValue 0 asks for it only), or -1 with errno set (a fork larger
 * than the buffer: 0xBF00 and ERANGE; a folder or an empty fork: 0x0700). */
int TARVEAXattrGet(const char *szPath, const char *szName, void *szValue, int cbValue);
/* flags 1 create (EEXIST when present), 2 replace (ENODATA when absent), 0 either. */
int TARVEAXattrSet(const char *szPath, const char *szName, const void *szValue, int cbValue, int flags);


/* Metadata that follows a file when it is renamed or deleted, the opening of a stream by
 * path, and the upgrade of the two older forms (the per-file folder <dir>/@eaDir/<name>/
 * with one file per attribute and "TARV:Resource", and the side file <dir>/._<name>).
 * fsType is an FS_TYPE value, or -1 to detect it. pIndex is NULL (both indexes) or
 * {file index, media index}, where 1 asks for that index's queue entry. Metadata paths
 * are never followed through a symbolic link. */
#define TARV_EA_UPGRADE_EXISTS   1  /* the current form exists; nothing done */
#define TARV_EA_UPGRADE_NOTHING  2  /* nothing to upgrade */
#define TARV_EA_UPGRADE_DONE     0
#define TARV_EA_UPGRADE_FAILED (-1)

/* Platform file-control commands and the DOS-attribute call's commands used here. */
#define TARV_EA_FCNTL_ARCHIVE   0x202
#define TARV_EA_DOSATTR_HIDDEN  0x203
#define TARV_EA_DOSATTR_SHOWN   0x206

/* Called after the data file was renamed: 0; -1 for bad arguments or an unknown file
 * system; on stream volumes the sum of the three moves (0 to -3). */
int TARVEARename(const char *szSrcPath, const char *szDstPath, int fsType, const int *pIndex);
/* kind 0 the per-file folder, kind 1 the current-layout stream szStream. 0 or -1. */
int EARenameInEADir(int kind, const char *szSrcPath, const char *szDstPath, const char *szStream);
/* Marks a regular file or folder changed (command 0x202): the command's result, or -1
 * when it is neither or cannot be opened. */
int EAFileChangeMark(const char *szPath);
/* TARV_EA_UPGRADE_*; -1 with the error record set. */
int TARVEAUpgrade(const char *szPath, const char *szStream);
/* A descriptor of the stream, converting old metadata first when the current stream does
 * not exist; -1 on failure. */
int TARVEAOpen(int layout, const char *szPath, const char *szStream, int openFlags);
/* Kind 0 as TARVEAOpen; kind 1 the side file (never created; 0x0700 when missing). */
int TARVEAOpenByType(int layout, const char *szPath, const char *szStream, int openFlags, int kind);
/* Called when a file or folder was deleted: 0, or -1. */
int TARVEARemove(const char *szPath, int fsType, const int *pIndex);
/* TARVEARemove (path, fsType, NULL) that keeps the TarvEAStream stream. */
int TARVEARemoveKeepEAStream(const char *szPath, int fsType);
/* kind 0 empties and removes the per-file folder, kind 1 unlinks the two streams; then
 * an "@eaDir" holding nothing but ".cover" goes. 0, or -1. */
int EARemoveFileMeta(int kind, const char *szPath);
/* Removes the "@eaDir" folder holding szPathInEADir when it holds nothing but a regular
 * ".cover": 0 removed or not there, -1 otherwise. */
int EARemoveEmptyEADir(const char *szPathInEADir);
/* The next entry name of the folder other than "." and "..", in one static buffer of 256
 * bytes (overwritten by the next call); NULL at the end. */
char *EAUpgradeNextDirEntry(DIR *pDir);

/* Metadata that follows a file or folder copied or moved to another place, changing form
 * between the file systems: "@eaDir" streams (FS_TYPE 2, and cifs), AppleDouble "._" side
 * files (vfat and ntfs) and native attributes (hfsplus). Called after the data itself was
 * copied or moved. srcFs and dstFs are FS_TYPE values, or -1 to detect them from the
 * folders holding the two paths. withOldFolder also carries the old per-file folder
 * <dir>/@eaDir/<name>/ (always done between two volumes without side files). A move
 * removes a piece of the source's metadata only after what it held has been written to
 * the target. 0 (also when a side-file name is too long: nothing is copied then), or -1. */
int TARVEACopy(const char *szSrcPath, const char *szDstPath, int blMove, int blWithOldFolder, int srcFs,
               int dstFs, int blQueueFileIndex, int blQueueMediaIndex);
/* The conversion by the pair of file-system types: 0; for two stream volumes -2 when only
 * the resource stream failed, -1 when the attribute stream failed; -1 for the other
 * pairs' failures. */
int EACopyByFSType(const char *szSrcPath, const char *szDstPath, int blMove, int srcFs, int dstFs);
/* Copies one current-layout stream with "/bin/cp"; a source stream that does not exist is
 * nothing to copy. A move unlinks the source stream once the copy succeeded. 0, or -1. */
int EACopyStreamFile(const char *szSrcPath, const char *szDstPath, const char *szStream, int blMove);
/* The target's metadata folder into szOut (layout 1 "@eaDir", layout 0 the per-file
 * folder, which is emptied): made when missing. Something other than a folder at that
 * name is refused. 0, or -1. */
int EACopyTargetDirPrepare(int layout, const char *szDstPath, char *szOut, int cbOut);
/* Native attributes of szSrcPath into the streams of szDstPath: the Finder information
 * and the resource fork into its TarvResource, the others into its TarvEAStream. 0; -1
 * when the attributes cannot be listed or a stream cannot be written; -1 - k after k
 * failed attributes. */
int EACopyXattrToStream(const char *szSrcPath, const char *szDstPath);

/* Modes and results of EACopyAdoubleV2. */
#define TARV_EA_AD_CONVERT_FAT   0 /* convert, with the FAT name checks of the target */
#define TARV_EA_AD_CONVERT       1
#define TARV_EA_AD_COPY          2 /* plain copy */
#define TARV_EA_AD_COPY_FAT      3 /* the name checks and a plain copy */
#define TARV_EA_AD_ERR_ARG       (-1)  /* bad argument, version other than 2, failed plain copy */
#define TARV_EA_AD_ERR_OPEN      (-2)
#define TARV_EA_AD_ERR_RW        (-5)  /* a read or write failed; a source layout refused */
#define TARV_EA_AD_ERR_NOSPC     (-9)
#define TARV_EA_AD_ERR_IO        (-13)
#define TARV_EA_AD_ERR_CHMOD     (-14)
#define TARV_EA_AD_ERR_ICON      (-32) /* the target is "._Icon\r" */
#define TARV_EA_AD_ERR_FAT_NAME  (-33) /* the target's name holds a FAT reserved character */
/* Writes the AppleDouble file srcAD into dstPath in the normalised two-entry form: the
 * descriptors {9, 50, 32} and {2, 82, fork length} in the source's order, its magic and
 * filler, its first 32 Finder bytes and its resource fork (length 0 for the blank-fork
 * placeholder); mode 0777. No source, or an empty one, is 0 and writes nothing. A target
 * that cannot be completed is unlinked. */
int EACopyAdoubleV2(const char *szSrcAD, const char *szDstPath, int mode);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using EaStreamOwner = Owner<TARVEASTREAM, TARVEASClose>;
}  /* namespace tarv */
#endif

#endif
