/* File systems: what is mounted where, how large and how full, of which type, and the
 * progress the tools that grow and create file systems leave in "/tmp". */
#ifndef TARV_FS_H
#define TARV_FS_H

#include <stdint.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* File-system codes; the bit of a code is 1 shifted left by it. */
typedef int FS_TYPE;
#define FS_TYPE_UNKNOWN  (-1)
#define FS_TYPE_REISERFS 0
#define FS_TYPE_VFAT     1
#define FS_TYPE_EXT3     2 /* every ext generation, NFS and tmpfs by their magic number */
#define FS_TYPE_EXT4     3 /* only from the mount table's type */
#define FS_TYPE_NTFS     4
#define FS_TYPE_CIFS     5
#define FS_TYPE_HFSPLUS  6
#define FS_TYPE_ISO9660  7
#define FS_TYPE_UDF      8
#define FS_TYPE_COUNT    9

/* How a file system is mounted; also the bits of FS_PATH_FILTER's access. */
#define FS_ACCESS_RW 1
#define FS_ACCESS_RO 2

/* Storage error code: the mount table cannot be listed. */
#define FS_ERR_MOUNT_TABLE 0x6A00

#define FS_MOUNT_TABLE "/proc/mounts"
#define FS_RESIZE_PROGRESS_FORMAT "/tmp/resize2fs.progress.%s"
#define FS_MKFS_PROGRESS_FORMAT "/tmp/mkfs.progress.%s"

/* The system's own reiserfs variant: the magic text of its super block. */
#define FS_REISERFS_MAGIC "TaRvRs2Fs"

/* One mounted file system, allocated by FSInfoGetAll and FSInfoGet. */
typedef struct _tag_FS_INFO_ {
    char szMountPath[256]; /* as asked for */
    char szDevice[256];    /* first field of the mount table */
    uint64_t ullAvail;     /* bytes available to unprivileged users */
    uint64_t ullTotal;     /* bytes */
    int32_t access;        /* FS_ACCESS_RW or FS_ACCESS_RO */
    int32_t fsType;        /* FS_TYPE */
} FS_INFO;

typedef struct _tag_FS_PATH_FILTER_ {
    const char *szPrefix; /* NULL: any mount point */
    int32_t access;       /* 0 any, else FS_ACCESS_RW and/or FS_ACCESS_RO */
} FS_PATH_FILTER;

/* One record per path of the list, in its order: NULL where the path is not a mount point
 * or its file system has no code. The number of records, or -1 (*pppInfo NULL). The
 * caller frees each record with FSInfoFree and the array with free. Paths compare
 * exactly: "/volume1/" is not the mount point "/volume1". */
int FSInfoGetAll(TLIBSZLIST *pPaths, FS_INFO ***pppInfo);
/* FSInfoGetAll of one path: *ppInfo is NULL when it is not a mount point. */
int FSInfoGet(const char *szPath, FS_INFO **ppInfo);
void FSInfoFree(FS_INFO *pInfo);

/* Appends the mount points that pass the filter (may be NULL) to *ppList. 0 or -1. */
int TARVFSPathEnum(const FS_PATH_FILTER *pFilter, TLIBSZLIST **ppList);
/* 1 when a mount point is the path or lies below it, 0 when none does, -1 on failure. */
int TARVFSHasMountPoint(const char *szPath);
/* Bytes available to unprivileged users on the file system of the path; 0 on failure. */
uint64_t TARVFSGetFSAvailSize(const char *szPath);
/* FS_TYPE of the file system holding the path (never FS_TYPE_EXT4). With blUseCwd a
 * path that does not exist (or NULL) is answered for the current directory. */
int TARVGetFSType(const char *szPath, int blUseCwd);

int TARVFSGetFSIdByName(const char *szName);
int FSTypeBitGetByName(const char *szName);
/* 0 when mask is 0; for codes 0 to 6 whether the code's bit is in mask; else -1. */
int TARVFSTypeMaskTest(int fsType, int mask);

/* FS_TYPE_EXT3 or FS_TYPE_EXT4 from the super block of the device, else -1. */
int TARVFSGetExtType(const char *szVolPath);
int TARVFSGetExtTypeByDev(const char *szDevPath);
int TARVFSReiserfsMagicCheck(const char *szDevPath);

/* The device mounted at the volume (a mount point beginning "/volume") that holds the
 * path, after resolving ".." and symbolic links; a "/dev/" path is its own answer. */
int TARVFSVolPathToDevPath(const char *szVolPath, char *szBuf, int cbBuf);

/* Progress of a file-system grow in percent, waiting a few seconds for the tool; 0 when
 * read, -1 otherwise (*pPercent 0). */
int TARVFSExpandProgress(const char *szDevPath, float *pPercent);
int TARVFSMkfsStatusGet(const char *szDevPath, uint64_t *pullDone, uint64_t *pullTotal);
/* The device as one file name: "/dev/vg1000/lv" gives "vg1000.lv". */
int DevProgressNameGet(const char *szDevPath, char *szBuf, int cbBuf);

/* For a path on a USB or eSATA volume the disk's GUID (from "/tmp/usbguidtab" or
 * "/tmp/esataguidtab", cut to cbGuid) and the partition number (0 for a whole disk):
 * 1; 0 for a path on another volume (szGuid untouched); -1 on failure. */
int TARVFSExtDevGuidPartNumGet(const char *szPath, char *szGuid, int cbGuid, int *pPartNo);


/* Creates the directory and each missing parent. The directories it creates get the owner
 * uid:gid unless both are -1 (-1 alone is the effective id) and the mode exactly (the
 * umask is set to 0 for the call and restored); mode -1 is 0777 under the umask. Existing
 * directories are left as they are. An entry in the way that is not a directory fails
 * the call (0x0800 and EEXIST for the last component, 0xA100 and ENOTDIR for an inner
 * one) unless blReplaceNonDir, which replaces it. 0, or -1 (0x0D00, 0x3C00 a directory
 * cannot be created); the directories made before a failure stay. *ppStop (when not NULL)
 * points into szPath: on success at the character that ends the last component, that is
 * the trailing "/" when the path has one, else the terminating NUL; on failure just after
 * the component that failed. */
int TARVFSMkdirP(const char *szPath, const char **ppStop, int blReplaceNonDir, int uid, int gid, int mode);
/* Bytes of the regular files in the tree of the absolute directory szDir: names beginning
 * with "." are left out, a directory is entered once, and no link below szDir is followed
 * (a link counts nothing, so a user's link cannot lead the count out of the tree). The
 * working directory is never changed. 0 on failure (0x0D00, 0xBE00 not a directory). */
uint64_t TARVFSGetFullDirSize(const char *szDir);
/* 1 when the tree "%s/%s/%s" of srcBase, subDir and folder ("%s/%s" of srcBase and folder
 * with subDir NULL) is larger than the space free on szTargetVolume, 0 when it fits (a
 * tree whose size cannot be taken counts as 0); -1 for a missing argument or a path over
 * 1,024 bytes. */
int CheckTargetFolderSize(const char *szFolder, const char *szSubDir, const char *szSrcBase,
                          const char *szTargetVolume);
/* Unmounts with "/usr/tarv/bin/tarvmount --remove" the mounts whose file-system bit is in
 * fsMask (only the cifs, iso9660 and udf bits 0x1A0 make it act) at the path, or with
 * recursive 1 at or below it, the innermost first. 0 done or nothing to do; -1 on the
 * first mount that does not unmount. */
int TARVFSISORemoteUnmount(const char *szPath, int fsMask, int recursive);

#define FS_TARVMOUNT_TOOL "/usr/tarv/bin/tarvmount"

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using FsInfoOwner = Owner<FS_INFO, FSInfoFree>;
}  /* namespace tarv */
#endif

#endif
