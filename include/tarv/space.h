/* Storage spaces: the files in which builders announce the spaces they are making, the
 * meta file of the spaces' descriptions and reuse ids, and the pool metadata area. */
#ifndef TARV_SPACE_H
#define TARV_SPACE_H

#include <stdint.h>

#include "tarv/disk.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/lvm.h"
#include "tarv/raid.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The directory of the storage manager's own files. */
#define SPACE_TMP_DIR "/tmp/space"

/* "space_building_<builder pid>_<builder's number>" in SPACE_TMP_DIR: a key=value file
 * that a space builder keeps for as long as it runs. */
#define SPACE_BUILDING_FILE_PREFIX "space_building_"

/* A space being built, as its builder announces it. A singly linked list through next. */
typedef struct _tag_SPACE_BUILDING_ {
    int32_t pid;                    /* builder pid ("pid"), 0 when not given */
    int32_t number;                 /* the second number of the file name */
    int32_t spaceType;              /* "space_type" */
    int32_t deviceType;             /* "device_type" */
    int32_t step;                   /* "step" */
    int32_t buildTask;              /* "build_task" */
    char szPath[257];               /* "path": reference path, or the device for pools,
                                       unused spaces and SSD caches */
    TLIBSZLIST *pBuildingDevices;   /* "building_devices", split at "," */
    TLIBSZLIST *pDisks;             /* "disks", split at "," */
    char szPoolPath[128];           /* "pool_path" */
    int32_t raidLevel;              /* "raid_level" */
    int32_t isAddSpare;             /* "is_add_spare": the last disk becomes a hot spare */
    char szReuseSpaceId[128];       /* "reuse_space_id" */
    struct _tag_SPACE_BUILDING_ *next;
    char szTargetSpacePath[257];    /* "target_space_path" */
} SPACE_BUILDING;

/* Reads the building file of every live builder into a new list (*list must be NULL);
 * removes the files of builders that are gone. 0 or -1. */
int TARVSpaceBuildFileGet(SPACE_BUILDING **list);
SPACE_BUILDING *TARVSpaceBuildFileObjectAlloc(void);
void TARVSpaceBuildFileObjectFree(SPACE_BUILDING *list);

/* The spaces' descriptions and reuse ids, one section per space:
 * "[<path>]", "\t desc=\"<desc>\"", "\t reuse_space_id=\"<id>\"". */
#define SPACE_META_FILE SPACE_TMP_DIR "/space_meta.status"

/* A singly linked list through next. */
typedef struct _tag_SPACE_META_ {
    char szPath[128];          /* the space's device path; for a volume of a pool the
                                  pool's device path, "/" and the LV name */
    char szReuseSpaceId[128];
    char szDesc[512];
    struct _tag_SPACE_META_ *next;
} SPACE_META;

/* NULL fields match any record; the others must equal the record's exactly. */
typedef struct _tag_SPACE_META_FILTER_ {
    const char *szPath;
    const char *szReuseSpaceId;
    const char *szDesc;
} SPACE_META_FILTER;

SPACE_META *TARVSpaceMetaAlloc(void);
/* Appends at the end; 0 or -1. */
int TARVSpaceMetaPush(SPACE_META **list, SPACE_META *record);
void TARVSpaceMetaListFree(SPACE_META *list);
/* Replaces the meta file by the list; 0 or -1. Called with the space lock held. */
int TARVSpaceMetaDump2File(SPACE_META *list);
/* The records of the file that match the filter (NULL: all) into a new list (list may be
 * NULL to count only); the count, 0 without a file, or -1. */
int TARVSpaceMetaEnum(const SPACE_META_FILTER *filter, SPACE_META **list);
/* The records of one path; 0, or -1 (0x2200 when there is none). */
int TARVSpaceMetaGet(const char *path, SPACE_META **list);
/* 1 and the first record of the list that matches, or 0. */
int TARVSpaceMetaSearch(const SPACE_META_FILTER *filter, SPACE_META *list, SPACE_META **found);

/* The pool metadata area: the logical volume "tarv_vg_reserved_area" of a pool's group,
 * a header and slots of a key and a value. Opened only when it exists; never created. */
#define POOL_META_AREA_NAME    "tarv_vg_reserved_area"
#define POOL_META_MAGIC        "TARVONIX_POOL_META_SUPER_BLOCK"
#define POOL_META_MAGIC_SIZE   64
#define POOL_META_VERSION      1
#define POOL_META_HEADER_SIZE  72
#define POOL_META_FIELD_SIZE   1024
#define POOL_META_DELETED_KEY  "@deleted"

/* Storage error code: the key of a pool metadata entry exists already. */
#define SPACE_ERR_POOL_META_KEY_EXISTS 0x2100

typedef struct _tag_POOL_META_HEADER_ {
    char magic[POOL_META_MAGIC_SIZE];
    uint32_t version;
    uint32_t count;  /* live entries */
} POOL_META_HEADER;

/* An open area (the caller's storage, zeroed before the open). */
typedef struct _tag_POOL_META_ {
    int32_t fd;      /* -1 when not open */
    char szPath[260];
    POOL_META_HEADER header;
} POOL_META;

/* The operations on an open area, filled by the open for the area's version. */
typedef struct _tag_POOL_META_OPERATOR_ {
    /* 0 added; -1 (0x2100 when the key exists) */
    int (*pfnAdd)(POOL_META *meta, const char *key, const char *value);
    /* 1 found (the value, or the key of the first entry with the value, copied into buf
     * cut to size), 0 not found, -1 */
    int (*pfnGetByKey)(POOL_META *meta, const char *key, char *buf, int size);
    int (*pfnGetByValue)(POOL_META *meta, const char *value, char *buf, int size);
    /* 1 changed or deleted, 0 not found, -1 */
    int (*pfnUpdate)(POOL_META *meta, const char *key, const char *value);
    int (*pfnDelete)(POOL_META *meta, const char *key);
    /* 0 with every live entry set into the caller's hash, -1 */
    int (*pfnEnum)(POOL_META *meta, TLIBSZHASH **hash);
} POOL_META_OPERATOR;

/* A lookup: by key when szKey is given, else by value. */
typedef struct _tag_POOL_META_PAIR_ {
    const char *szKey;
    const char *szValue;
} POOL_META_PAIR;

/* Opens "<vgPath>/tarv_vg_reserved_area" with the open flags; 0 or -1. */
int TARVSpacePoolMetaOpen(const char *vgPath, int flags, POOL_META *meta, POOL_META_OPERATOR *operators);
void TARVSpacePoolMetaClose(POOL_META *meta);
int TARVSpacePoolMetaEnum(const char *vgPath, TLIBSZHASH **hash);
/* 1 found (the value or key in buf), 0 not found (buf untouched), -1. */
int TARVSpacePoolMetaGet(const char *vgPath, const POOL_META_PAIR *pair, char *buf, int size);
/* 0 whether or not the key existed, -1. */
int TARVSpacePoolMetaDelete(const char *vgPath, const char *key);

/* The kind of a space, one bit each so that a filter can give a mask. */
typedef int SPACE_TYPE;
#define SPACE_TYPE_VOLUME       0x01
#define SPACE_TYPE_ISCSI_LUN    0x02
#define SPACE_TYPE_STORAGE_POOL 0x04
#define SPACE_TYPE_SSD_CACHE    0x08
#define SPACE_TYPE_UNUSED       0x10

/* The layout of a space's device (also the "device_type" key of a building file). */
typedef int SPACE_DEVICE_TYPE;
#define SPACE_DEVICE_HYBRID    1 /* a VG on arrays with a member on partition 5 or higher */
#define SPACE_DEVICE_PLAIN     2 /* one array, another VG, or a device on the boot port */
#define SPACE_DEVICE_DISK      3 /* a bare-disk partition */
#define SPACE_DEVICE_OLD_EUNIT 4 /* only arrays numbered above 100 */
#define SPACE_DEVICE_MIXED     5 /* arrays above 100 with arrays of 100 or below */
#define SPACE_DEVICE_MULTI_MD  6 /* a VG on two or more arrays with partition-3 members */

/* Status bits. */
typedef int SPACE_STATUS;
#define SPACE_STATUS_CRASHED     0x01
#define SPACE_STATUS_DEGRADED    0x02
#define SPACE_STATUS_VG_ABNORMAL 0x04
#define SPACE_STATUS_BUILD_FAIL  0x08 /* the build record is at step 3 or 15 */

typedef int SPACE_STATE;
#define SPACE_STATE_NORMAL   1
#define SPACE_STATE_SYNCING  2
#define SPACE_STATE_BUILDING 3

/* Where the member disks of a space lie. */
typedef int SPACE_CONTAINER_TYPE;
#define SPACE_CONTAINER_CROSS    1 /* across enclosures */
#define SPACE_CONTAINER_INTERNAL 2 /* head unit only */
#define SPACE_CONTAINER_EUNIT    4 /* one expansion unit only */

/* One storage space (heap record, zeroed by TARVSpaceInfoAlloc); a singly linked list
 * through next, freed with TARVSpaceInfoListFree. */
typedef struct _tag_SPACE_INFO_ {
    char szDevPath[128];         /* the space's block device */
    char szRefPath[257];         /* "/volume1", a LUN's path, "@unused", a cached space's UUID */
    char szPoolPath[128];        /* the holding pool's VG path; else the device path */
    char szSnapOrgDev[128];      /* snapshot-origin layer device, empty without one */
    char szTopDev[128];          /* topmost layer device, empty without layers */
    int32_t deviceType;          /* SPACE_DEVICE_TYPE */
    int32_t status;              /* SPACE_STATUS bits */
    int32_t state;               /* SPACE_STATE */
    int32_t step;                /* build or resync step; -1 when nothing runs */
    int32_t buildTask;
    uint64_t ullProgressDone;
    uint64_t ullProgressTotal;   /* 0 when no progress is known */
    int32_t builderPid;
    int32_t containerType;       /* SPACE_CONTAINER_TYPE */
    int32_t spaceType;           /* SPACE_TYPE */
    int32_t redundancy;          /* member disks the layout may lose */
    uint64_t ullSize;            /* bytes */
    LVM_VG_INFO *pVG;            /* reference-counted; NULL without a VG */
    RAID_LIST *pRaidList;        /* reference-counted; NULL without arrays */
    struct _tag_SPACE_INFO_ *next;
} SPACE_INFO;

/* What TARVSpaceFilterMatch selects by; NULL fields match anything. */
typedef struct _tag_SPACE_FILTER_ {
    const char *szRefPath;       /* never selects a pool */
    const char *szDevPath;
    const char *szMemberDisk;
    const char *szVGPath;
    const char *szVGUUID;
    const char *szRaidPath;
    const char *szPoolPath;      /* only spaces inside a pool */
    const int32_t *pState;
    const int32_t *pTypeMask;    /* SPACE_TYPE bits */
} SPACE_FILTER;

typedef struct _tag_SPACE_CONTAINER_COUNT_ {
    int32_t containerType;       /* SPACE_CONTAINER_TYPE */
    int32_t internalCount;       /* head-unit disks */
    int32_t eunitCount;          /* expansion-unit disks */
} SPACE_CONTAINER_COUNT;

/* 1 and the first matching record (through found, when given), 0 and NULL; -1 for a
 * NULL filter. */
int TARVSpaceInfoSearch(SPACE_INFO *list, const SPACE_FILTER *filter, SPACE_INFO **found);
/* 1 when the record matches; 0 when not, or for a NULL argument. */
int TARVSpaceFilterMatch(const SPACE_FILTER *filter, const SPACE_INFO *space);
SPACE_INFO *TARVSpaceInfoAlloc(void);
/* Appends at the end; 0 or -1. */
int TARVSpaceInfoPush(SPACE_INFO **list, SPACE_INFO *space);
/* Unlinks the record and returns it; NULL when it is not in the list. */
SPACE_INFO *TARVSpaceSplitFromList(SPACE_INFO **list, SPACE_INFO *space);
/* Frees every record, dropping each one's reference on its VG record and RAID list. */
void TARVSpaceInfoListFree(SPACE_INFO *list);
/* The space's UUID as a new string the caller frees, or NULL. */
char *TARVSpaceUUIDGet(const SPACE_INFO *space);
/* The size in bytes of a block device; 0 or -1 (0x0900 when it cannot be opened). */
int TARVSpaceDeviceSizeGet(const char *devicePath, uint64_t *size);
/* The container type of a list of disk paths; 0, or -1 when no disk was counted. */
int TARVSpaceDiskListContainerType(TLIBSZLIST *diskList, SPACE_CONTAINER_COUNT *counts);
/* 1 when the space is crashed, its VG not normal or its build failed (or for NULL). */
int SpaceIsAbnormal(const SPACE_INFO *space);
/* A copy of a VG record whose LV sizes are read again from the devices; NULL on failure. */
LVM_VG_INFO *TARVLVMVGInfoClone(const LVM_VG_INFO *vg);

/* The space map: the system's list of spaces, replaced only by a rename. */
#define SPACE_MAP_FILE     SPACE_TMP_DIR "/space_mapping.xml"
#define SPACE_MAP_TMP_FILE SPACE_TMP_DIR "/space_mapping.xml.tmp"
#define SPACE_MAP_REF_POOL     "@storage_pool"
#define SPACE_MAP_REF_UNUSED   "@unused"
#define SPACE_MAP_REF_SSDCACHE "@ssd_cache"

/* Reads a map file into a new list; the number of spaces, or -1. A missing file gives 0
 * and leaves *list as it is. */
int TARVSpaceMapFileParse(const char *path, SPACE_INFO **list);
/* Rebuilds the map from the md arrays, the volume groups, the per-disk blocks and the pool
 * metadata, leaves a dated copy with the disks in "/etc/space" (the 20 newest are kept)
 * and rewrites the space meta file. The number of spaces written, or -1 (0x0400 when the
 * space lock could not be had); -1 after the map is in place when the copy failed. */
int TARVSpaceMapFileDump(void);

/* The spaces of the map file refreshed from md, LVM and the progress files, with the
 * spaces the builders announce, that match the filter (all fields NULL: every space;
 * *list must be NULL). The volumes and LUNs of a pool come before the pool. The number of
 * records handed over (0 and *list left NULL when none matches), or -1 with nothing
 * handed over. */
int TARVSpaceInfoEnum(const SPACE_FILTER *filter, SPACE_INFO **list);
/* TARVSpaceInfoEnum of the spaces whose type has a bit of the mask. */
int TARVSpaceInfoEnumAll(int32_t typeMask, SPACE_INFO **list);
/* The spaces of one reference path ("/volume1"): 1 with the list (its first record is the
 * space), 0 when none matches (*list untouched), -1. */
int TARVSpaceInfoGet(const char *referencePath, SPACE_INFO **list);

/* Storage-manager locks: one bit each, never a mask. Each is a SysV semaphore keyed by
 * ftok of its file in SPACE_LOCK_DIR. */
#define SPACE_LOCK_DIR SPACE_TMP_DIR "/lock"
#define SPACE_LOCK_BATCH                  0x001
#define SPACE_LOCK_LVM_VG                 0x002
#define SPACE_LOCK_ISCSI_PROGRESS         0x004
#define SPACE_LOCK_ISCSI_LUN_CONF         0x008
#define SPACE_LOCK_ISCSI_TRG_CONF         0x010
#define SPACE_LOCK_ISCSI_MAPPING_CONF     0x020
#define SPACE_LOCK_ISCSI_ACL_CONF         0x040
#define SPACE_LOCK_SERVICE                0x080
#define SPACE_LOCK_LUNBKPFILE_CONF        0x100
#define SPACE_LOCK_ISCSI_FAMILY_CONF      0x200
#define SPACE_LOCK_ISCSI_SNAPSHOT_PROGRESS 0x400

/* Takes a lock; timeout -1 waits without limit, else it is the limit in seconds. The
 * semaphore id for TARVSpaceUnlock, or -1 (0x2E00 on a time-out, 0x0D00 for a kind that
 * is not one lock). */
int TARVSpaceLock(int kind, int timeout);
/* Releases a lock this process holds; 0, or -1 (0x0D00 for an id it does not hold). */
int TARVSpaceUnlock(int semId);
/* The lock file of a kind, or NULL. */
const char *SpaceLockFileGet(int kind);

/* How many new disks a task on an array takes, and how large they must be. */
#define SPACE_DISK_LIMIT_ANY 9999
typedef struct _tag_SPACE_DISK_LIMIT_ {
    int32_t maxDisks;        /* SPACE_DISK_LIMIT_ANY for any number */
    int32_t minDisks;
    uint64_t ullMinDiskSize; /* bytes: the array's member size */
} SPACE_DISK_LIMIT;

/* 1 when the task may run on the array, 0 when not; the limits (when given) are written
 * unless the array is busy or broken. */
int TARVSpaceIsRaidCanDo(int task, const RAID_INFO *raid, SPACE_DISK_LIMIT *limits);

/* SSD caches and the loader of the platform libraries. */
/* The symbol of a library: the library is opened first (lazily, never unloaded) when
 * *phLib is NULL, and its handle stored there once the symbol is found. NULL with 0x0D00
 * (bad arguments), 0x0900 (the library did not open) or 0x8000 (no such symbol). */
void *SpaceLibSymbolGet(void **phLib, const char *szLibPath, const char *szSymbol);
void SpaceLibClose(void *hLib);
/* "/tmp/space", root's with mode 0755; an existing one only when it is root's and closed
 * to others. 0 or -1. */
int TARVSpaceTmpFolderCreate(void);
/* The cache size the memory allows (bytes) and whether a cache may be offered. 0 or -1. */
int TARVSpaceSSDCacheSizeEvaluate(uint64_t *pSize, int *pOffer);
/* Takes each SSD out of the system arrays and the swap-disk list and gives it one
 * partition of type 0xFD from sector 256 to its end; *ppParts receives the partitions'
 * paths in order. 0 or -1 (disks prepared before a failure keep their partition). */
int TARVSpaceSSDCacheDiskInit(TLIBSZLIST *pDisks, TLIBSZLIST **ppParts);
/* Forgets the SSD cache of a volume, LUN or SSD cache: cache mode 3 and no cache UUID in
 * the blocks of a space that owns its devices, the "<LV>_cache_mode" and "<LV>_cache_uuid"
 * entries of the pool metadata for one inside a pool. Other spaces: 0, nothing done. */
int TARVSpaceCacheInfoDelete(const SPACE_INFO *space);

/* Kinds of free names. */
#define SPACE_PATH_UNUSED_VOLUME   1 /* "/volume%d" */
#define SPACE_PATH_UNUSED_MD       2 /* "/dev/md%d" from 2 */
#define SPACE_PATH_UNUSED_VG       3 /* "/dev/vg%d" from 1 */
#define SPACE_PATH_UNUSED_VG_HIGH  4 /* "/dev/vg%d" from 1000 */
#define SPACE_PATH_UNUSED_REUSE_ID 5 /* "reuse_%d" */
#define SPACE_PATH_UNUSED_SSD      6 /* "ssd_%d" */
/* Appends count free names of the kind (lowest numbers first) to *list, which must
 * exist. 0, or -1 with nothing added when what is in use cannot be learnt. */
int TARVSpacePathUnusedGet(int kind, int count, TLIBSZLIST **list);
/* Appends count free "/dev/vg%d" paths from firstNumber upward. 0 or -1. */
int SpacePathUnusedPoolGet(int firstNumber, int count, TLIBSZLIST **list);
/* The margin (bytes) the smallest disk of an SSD cache adds, whatever the space. */
uint64_t SpaceSSDCacheExtraSizeGet(const SPACE_INFO *space);

/* The per-disk super block: the space a data disk belongs to, kept at byte 20480 of the
 * whole-disk device (integers big-endian, texts their whole width). */
#define TARV_BLOCK_MAGIC       "TARVONIX_SUPER_BLOCK"
#define TARV_BLOCK_OFFSET      20480
#define TARV_BLOCK_VERSION     5 /* every block this system creates */
#define TARV_BLOCK_MAX_VERSION 5
#define TARV_BLOCK_CACHE_NONE  3 /* cache mode: no SSD cache attached */
#define TARV_BLOCK_UUID_SIZE   64 /* each RAID UUID on the disk */
#define TARV_BLOCK_MAX_RAIDS   128 /* more marks a damaged block */

/* Heap record (TARVSpaceBlockAlloc); owns its RAID-UUID list. */
typedef struct _tag_TARV_BLOCK_ {
    char szMagic[64];            /* TARV_BLOCK_MAGIC when the record holds a block */
    uint32_t version;            /* 1 to 5 */
    uint32_t spaceType;          /* SPACE_TYPE */
    char szSpacePath[256];       /* reference path of the space */
    char szReuseSpaceId[128];    /* "reuse_%d" */
    char szDesc[512];
    uint32_t isCrossEBox;        /* 1: head unit and expansion unit, or several units */
    uint32_t cacheMode;          /* TARV_BLOCK_CACHE_NONE without an SSD cache */
    char szCacheUUID[256];       /* empty without an SSD cache */
    uint32_t hasLVM;             /* 1: a volume group sits on the arrays */
    char szVGPath[128];
    char szVGUUID[256];
    uint32_t designedPVCount;
    TLIBSZLIST *pRaidUUIDs;      /* the arrays' UUIDs, in order */
} TARV_BLOCK;

/* Kinds of TARV_BLOCK_INIT. */
#define TARV_BLOCK_INIT_SPACE    0 /* an existing space, optionally with a new array */
#define TARV_BLOCK_INIT_CREATE   1 /* a space being created from the request's fields */
#define TARV_BLOCK_INIT_RAIDS    2 /* a new set of RAID UUIDs */
#define TARV_BLOCK_INIT_DEVICE   3 /* a space named by its VG or md device path */
#define TARV_BLOCK_INIT_DEFAULT  4 /* the default block of "/volume1" */

/* The request of TARVSpaceBlockInit (caller's storage, zeroed before use). */
typedef struct _tag_TARV_BLOCK_INIT_ {
    uint32_t kind;               /* TARV_BLOCK_INIT_* */
    SPACE_INFO *pSpace;          /* kind 0 */
    const char *szNewRaidPath;   /* kind 0, may be NULL */
    uint32_t spaceType;
    char szSpacePath[256];
    char szReuseSpaceId[128];
    char szDesc[512];
    uint32_t cacheMode;
    char szCacheUUID[256];
    uint32_t hasLVM;
    char szVGPath[128];
    char szVGUUID[256];
    uint32_t designedPVCount;
    TLIBSZLIST *pRaidUUIDs;
    TLIBSZLIST *pRaidPaths;
    TLIBSZLIST *pDisks;          /* whole-disk paths */
    int32_t reserved;
    const char *szDevPath;       /* kind 3 */
} TARV_BLOCK_INIT;

/* The request of TARVSpaceBlockUpdate after a RAID change (caller's storage). */
typedef struct _tag_TARV_BLOCK_UPDATE_ {
    SPACE_INFO *pSpace;          /* required */
    int32_t reserved;
    const char *szNewRaidPath;   /* or NULL */
    const char *szOldRaidUUID;   /* or NULL */
    const char *szNewRaidUUID;
    TLIBSZLIST *pJoinedDisks;    /* disks that joined the space */
} TARV_BLOCK_UPDATE;

/* A zeroed record (version 0) with cache mode 3 and an empty RAID-UUID list; NULL. */
TARV_BLOCK *TARVSpaceBlockAlloc(void);
void TARVSpaceBlockFree(TARV_BLOCK *block);
/* Version 5, everything else empty, cache mode 3. */
void TARVSpaceBlockReset(TARV_BLOCK *block);
/* 1 a block was read, 0 the disk carries none (record reset), -1. */
int TARVSpaceDiskBlockGet(const char *diskPath, TARV_BLOCK *block);
/* Writes the block to every disk of the list (members of arrays numbered above 100 are
 * skipped); 0, or -1 at the first disk that fails. */
int TARVSpaceDiskBlockSet(TLIBSZLIST *diskList, const TARV_BLOCK *block);
/* Erases the blocks of the disks (bytes 20480 to 21847 zeroed); 0 or -1. */
int TARVSpaceDiskBlockRemove(TLIBSZLIST *diskList);
/* The whole-disk paths of a space, each once, into a list that is kept sorted; the
 * number of items or -1. */
int TARVSpaceDiskEnum(const SPACE_INFO *space, TLIBSZLIST **list);
/* The block of the first member disk that carries one: 1, 0 none, -1. */
int TARVSpaceRaidBlockGet(const RAID_INFO *raid, TARV_BLOCK *block);
int TARVSpaceBlockGet(const SPACE_INFO *space, TARV_BLOCK *block);
int TARVSpaceBlockSet(const SPACE_INFO *space, const TARV_BLOCK *block);
int TARVSpaceBlockRemove(const SPACE_INFO *space);
/* Builds a block from the request; 0 or -1. */
int TARVSpaceBlockInit(TARV_BLOCK_INIT *request, TARV_BLOCK *block);
/* Rewrites the blocks of a space after a RAID change; 0, or -1 with nothing written when
 * the block cannot be built. */
int TARVSpaceBlockUpdate(const TARV_BLOCK_UPDATE *request);
/* 1 when the disks span enclosures, else 0 (also for NULL). */
int TARVSpaceIsCrossEBox(TLIBSZLIST *diskList);
/* The lowest reuse id the meta file does not use; 0 or -1. */
int TARVSpaceReuseIdUnusedGet(char *buf, int size);
/* 1 when a space of the type gets a reuse id: volumes and LUNs owning their devices
 * (isInPool 0), pools and unused space. */
int SpaceBlockHasLVMGet(int spaceType, int isInPool);

/* Names of the logical volumes of a pool: "volume_%s" for "/volume%s", "iscsi_%d" for a
 * LUN (its reference kept in the pool metadata), "lv" for the single LV of a space that
 * is not a pool, and POOL_META_AREA_NAME. */
typedef struct _tag_POOL_LV_NAME_CTX_ {
    const TARV_BLOCK *pBlock;    /* the space's block (for "lv") */
    const LVM_LV_INFO *pLV;
    const char *szVGPath;        /* the pool's VG path */
} POOL_LV_NAME_CTX;

typedef struct _tag_POOL_LV_NAME_REQ_ {
    const char *szSpacePath;     /* reference path, or "lv" */
    const char *szVGPath;        /* the pool's VG path */
    const char *szProposedName;  /* NULL or empty for none */
} POOL_LV_NAME_REQ;

/* The space type and reference path an LV stands for; 0 (also for the metadata area, with
 * nothing set, and for a LUN without a metadata entry, buf untouched) or -1. */
int TARVSpacePoolLVNameParse(const POOL_LV_NAME_CTX *ctx, char *buf, int size, int *type);
/* The LV name under which a space is, or will be, kept in a pool; 0 or -1. */
int TARVSpacePoolLVNameGet(const POOL_LV_NAME_REQ *req, char *buf, int size);
/* 1 when the name may be a logical volume's: 1 to 127 letters, digits and "+_.-", not
 * beginning with "-", neither "." nor ".."; else 0. */
int SpaceLVNameIsValid(const char *name);
/* The pool whose VG path is given: 1 with the list (its first record the pool), 0 when
 * there is none (*list untouched), -1. */
int SpacePoolInfoGet(const char *vgPath, SPACE_INFO **list);

/* Deleting spaces. */
/* Takes the space of a reference path (or the pool of a "/dev/vg<N>" path) apart from the
 * top down: its layers, its LV in a pool or its own VG and arrays, its per-disk blocks;
 * then rebuilds the map. 0 (also when the path names no space), or -1 at the first step
 * that must not be passed over (what was done before it stays done). */
int TARVSpaceDelete(const char *spacePath);
/* TARVSpaceDelete of an SSD cache's reference path. */
int TARVSpaceSSDCacheDelete(const char *spacePath);
/* Removes one LV (a name, or a path whose last component is the name) from the pool
 * "/dev/vg<N>" with its pool-metadata entry, under the storage-manager lock of the
 * volume group. 0 once the lock was had, even when the LV itself could not be removed;
 * -1 for a bad name or pool path, or a lock that could not be had (its code kept). */
int TARVSpacePoolLVDelete(const char *poolPath, const char *lv);

/* The progress of a space task, handed to the task's callback by address and valid only
 * during the call. What data holds depends on the code: a list of paths (freed by the
 * sender after the call) or a number. */
typedef struct _tag_SPACE_TASK_EVENT_ {
    int32_t code;
    union {
        TLIBSZLIST *pList;
        int32_t value;
    } data;
    SPACE_INFO *pSpace;          /* or NULL */
} SPACE_TASK_EVENT;

typedef void (*SPACE_TASK_CALLBACK)(SPACE_TASK_EVENT *event);

/* Codes the RAID 1 to RAID 5 migration sends, in the order it sends them, with the path
 * each carries. The expansion engine uses other codes (and 5 for its own end of pass) on
 * the same callback. */
#define RAID1_TO_5_EVENT_VOLUME_BUSY  8  /* none; only when the space carries a volume */
#define RAID1_TO_5_EVENT_START       10  /* the space's reference path */
#define RAID1_TO_5_EVENT_VG_DOWN      5  /* the array's path */
#define RAID1_TO_5_EVENT_END         11  /* the space's reference path */
#define RAID1_TO_5_EVENT_VOLUME_FREE  9  /* none; only when 8 was sent */

/* A two-member RAID 1 of a space made a RAID 5 of two members (caller's storage). */
typedef struct _tag_RAID1_TO_5_REQ_ {
    SPACE_INFO *pSpace;          /* the space that owns the array, as enumerated */
    RAID_INFO *pRaid;            /* the array */
    const char *szDisk;          /* the in-sync member that stays */
    const char *szNewDisk;       /* the partition that becomes the second member */
    SPACE_TASK_CALLBACK pfnCallback;  /* or NULL */
} RAID1_TO_5_REQ;

/* Re-creates the array at its path as a RAID 1 of the two disks, waits for its sync,
 * switches its level to RAID 5, and brings the space's volume group, per-disk blocks and
 * layers in line with the array's new UUID, all under the storage-manager lock of the
 * volume group. 0 or -1. */
int TARVSpaceMigrateRaid1To5(const RAID1_TO_5_REQ *req);
/* Sends the request's callback (when there is one) an event of the code with a list of
 * the path (none for NULL) and the request's space. */
void SpaceMigrateRaid1To5DiskNotify(const RAID1_TO_5_REQ *req, int code, const char *path);

/* Data partitions of the disks of a space. Sizes and positions are 512-byte sectors. */
#define SPACE_DATA_PARTITION_PRIMARY 1 /* one partition 3 per disk */
#define SPACE_DATA_PARTITION_LOGICAL 2 /* logical partitions 5 and up (hybrid spaces) */
#define SPACE_DATA_PARTITION_NONE    3 /* whole disks (arrays numbered above 100) */

#define SPACE_ALIGN_CYLINDER           16065
#define SPACE_ALIGN_SECTOR             32
#define SPACE_LOGICAL_RESERVE          16096    /* taken from every hybrid slice */
#define SPACE_SMALLEST_UNALLOC         0x1FFFFF /* room this small takes no slice */
#define SPACE_SYSTEM_RESERVE_V1        2634660
#define SPACE_SYSTEM_RESERVE_V2        6281415
#define SPACE_SYSTEM_RESERVE_V6        9430155
#define SPACE_SYSTEM_RESERVE_DEFAULT   9437184
#define SPACE_LAST_LOGICAL_PARTITION   15

/* The request that plans the disks of a space (caller's storage, zeroed before use). */
typedef struct _tag_SPACE_DISK_INIT_ {
    int32_t redundantDiskCount;  /* 1 or 2: hybrid planning of a new space */
    int32_t deviceType;          /* SPACE_DEVICE_TYPE of the space the disks are for */
    TLIBSZLIST *pDisks;          /* whole-disk paths, required */
    int32_t isLayoutFromDisks;   /* 1: the layout version the disks share; 0: the system's */
    SPACE_INFO *pSpace;          /* the hybrid space the disks join; NULL for a new space */
    int32_t *pMdNo;              /* the array being built */
    RAID_LEVEL *pRaidLevel;
} SPACE_DISK_INIT;

/* One planned partition (heap node); a plan is a list in planning order. */
typedef struct _tag_SPACE_PARTITION_LIST_ {
    int32_t partNo;              /* -1: the whole disk */
    uint64_t ullSize;
    TLIBSZLIST *pDisks;          /* the whole-disk paths that get the partition */
    struct _tag_SPACE_PARTITION_LIST_ *next;
} SPACE_PARTITION_LIST;

typedef struct _tag_SPACE_DISK_SIZE_ {
    char szDiskPath[32];
    uint64_t ullDiskSize;
    uint64_t ullUsableSize;      /* rounded down to a multiple of 32 */
    uint64_t ullUnallocSize;     /* the room after the system partitions, lowered by planners */
} SPACE_DISK_SIZE;

typedef struct _tag_SPACE_PARTITION_ {
    int32_t partNo;
    uint64_t ullStart;
    uint64_t ullEnd;             /* last sector */
    uint64_t ullSize;
} SPACE_PARTITION;

/* The request of the hybrid planner (caller's storage). */
typedef struct _tag_SPACE_HYBRID_PLAN_ {
    int32_t firstPartNo;
    int32_t redundantDiskCount;
    int32_t spaceDiskCount;
    int32_t newDiskCount;
    SPACE_DISK_SIZE *pSpaceDisks;
    SPACE_DISK_SIZE *pNewDisks;
    SPACE_PARTITION_LIST **ppPlan; /* the nodes are appended here */
    int32_t layoutVersion;
} SPACE_HYBRID_PLAN;

#define SPACE_RESERVED_LOGICAL   0x1 /* one logical partition's reserve */
#define SPACE_RESERVED_SYSTEM    0x2 /* the layout's system partitions */
#define SPACE_RESERVED_REMAINDER 0x4 /* the disk size modulo 32 */
typedef struct _tag_SPACE_DISK_RESERVED_ {
    uint32_t flags;
    uint64_t ullDiskSize;        /* flag 0x4 */
    int32_t *pLayoutVersion;     /* NULL: the system's */
} SPACE_DISK_RESERVED;

/* The data-partition type of a space's disks into *pType; 0 or -1. */
int TARVSpaceDiskDataPartitionTypeGet(int deviceType, const int32_t *pMdNo, int *pType);
/* The sectors the request's flags reserve; 0 on failure. */
uint64_t TARVSpaceDiskReservedSizeGet(const SPACE_DISK_RESERVED *request);
/* The sizes of the disks in a new array (*ppSizes must be NULL; the caller frees it);
 * the number of disks or -1. */
int TARVSpaceDiskSizeEnum(TLIBSZLIST *pDisks, int layoutVersion, SPACE_DISK_SIZE **ppSizes);
/* The partitions of a hybrid space's arrays: 3 at entry 0, n >= 5 at entry n - 5. The
 * number of entries or -1. */
int TARVSpaceDiskDataPartitionLayoutGet(const SPACE_INFO *space, SPACE_PARTITION **ppParts);
/* Plans the disks' data partitions; only computes. 0 or -1. */
int TARVSpaceDiskDataPartitionPlan(const SPACE_DISK_INIT *request, SPACE_PARTITION_LIST **ppPlan, int *pType);
SPACE_PARTITION_LIST *TARVSpacePartitionListAlloc(void);
/* Appends the node (or the list it heads); 0 or -1. */
int TARVSpacePartitionListPush(SPACE_PARTITION_LIST **ppList, SPACE_PARTITION_LIST *node);
void TARVSpaceDiskPartitionPlanFree(SPACE_PARTITION_LIST *plan);
/* Deletes the data partitions of the first node's disks; 0 or -1. */
int TARVSpaceDiskDataPartitionClean(SPACE_PARTITION_LIST *plan);
/* Creates the plan's partitions; 0 or -1 (partitions made before a failure stay). */
int TARVSpaceDiskDataPartitionCreate(int type, SPACE_PARTITION_LIST *plan);
/* Appends the device path of every planned partition; 0 or -1. */
int TARVSpacePartitionDump2List(SPACE_PARTITION_LIST *plan, TLIBSZLIST **ppList);

/* Disk preparation: the system partitions (1 in the root array /dev/md0, 2 in the swap
 * array /dev/md1) and then the planned data partitions. Nothing done before a failure is
 * undone. */
/* Plans, gives the request's disks their system partitions (not for whole disks), cleans
 * and creates the data partitions. *ppList receives the device paths the space's arrays
 * are built from, *ppPlan the plan; at least one of them must be asked. 0 or -1. */
int TARVSpaceDiskInit(const SPACE_DISK_INIT *request, TLIBSZLIST **ppList, SPACE_PARTITION_LIST **ppPlan);
/* TARVSpaceDiskInit for a space by its SPACE_TYPE (volume, LUN, pool, unused space), the
 * SSD-cache preparation for an SSD cache; nothing for any other type (*ppList NULL, 0).
 * raid gives the md number and level of the array being built, or NULL. 0 or -1. */
int TARVSpaceDiskInitByType(const SPACE_INFO *space, TLIBSZLIST *pDisks, const RAID_INFO *raid, TLIBSZLIST **ppList);
/* New system partitions for the disks that lack them, joined to the system arrays, which
 * first grow (best effort) to the model's disk count. 0, or -1 at the first disk that
 * fails. */
int TARVSpaceDiskSysPartitionCreateJoin(TLIBSZLIST *pDisks);
/* Deletes every partition of the disk and creates its system partitions; 0 or -1. */
int SpaceDiskSysPartitionRecreate(const char *szDisk);
/* On a model without RAID support: new system partitions unless the disk holds the
 * system. 0 or -1. */
int SpaceDiskSysPartitionCreateNoRaid(const char *szDisk, const DISK_LOCATION *pLocation,
                                      const RAID_SYSTEM_INFO *pSystem);
/* With RAID support: a disk in neither system array gets new system partitions (joined to
 * the arrays when internal); an internal disk with a member missing gets it added back.
 * 0 or -1. */
int SpaceDiskSysPartitionCreateJoinOne(const char *szDisk, const DISK_LOCATION *pLocation,
                                       const RAID_SYSTEM_INFO *pSystem);

/* Feasibility of storage tasks. */
#define SPACE_TASK_REPAIR 4 /* repair of a degraded space */
#define SPACE_TASK_EXPAND 5 /* more disks into the existing arrays */

/* 1 allowed (the limits written when given), 0 not, -1 without a space. */
int TARVSpaceCanDo(int task, const SPACE_INFO *space, SPACE_DISK_LIMIT *limits);
/* 0 when the disks at least the minimal size fit the limits' counts, else -1. */
int TARVSpaceDiskCheckLimit(TLIBSZLIST *pDisks, const SPACE_DISK_LIMIT *limits);
/* 1 when a disk of the list is a member disk of a volume, LUN or pool; 0; -1. */
int TARVSpaceDiskIsInUse(TLIBSZLIST *pDisks);
/* 0 every disk is large enough for the task, 1 some disk is too small, -1. */
int TARVSpaceDiskIsSizeEnoughForAction(int task, const SPACE_INFO *space, TLIBSZLIST *pDisks);

typedef struct _tag_SPACE_MINIMAL_SIZE_REQ_ {
    const SPACE_INFO *pSpace;    /* required */
    const char *szRaidPath;      /* or NULL: only that array counts */
    int32_t *pLayoutVersion;     /* for the system reserve */
} SPACE_MINIMAL_SIZE_REQ;
/* The smallest disk (bytes) the space's action accepts; 0 when it cannot be told. 0, or
 * -1 without a request or space. */
int TARVSpaceMinimalDiskSizeGet(const SPACE_MINIMAL_SIZE_REQ *request, uint64_t *pSize);
/* Always fails, doing nothing. */
int SpaceLibFailStub(void);

/* RAID actions that turn a partition plan into changes of a hybrid space's arrays. */
#define SPACE_RAID_ACTION_CREATE      1 /* a new array on a slice */
#define SPACE_RAID_ACTION_REPAIR      4 /* one new member into a degraded array */
#define SPACE_RAID_ACTION_ADD         5 /* grow an array by more members */
#define SPACE_RAID_ACTION_MIRROR      7 /* a one-disk RAID 1 becomes a mirror */
#define SPACE_RAID_ACTION_RAID1_RAID5 8 /* RAID 1 migrates to RAID 5 */

typedef struct _tag_SPACE_RAID_ACTION_ {
    char szRaidPath[64];
    RAID_LEVEL level;
    int32_t action;              /* SPACE_RAID_ACTION_* */
    TLIBSZLIST *pDevices;        /* partition device paths */
    uint64_t ullSize;            /* sectors: the slice */
    struct _tag_SPACE_RAID_ACTION_ *next;
} SPACE_RAID_ACTION;

SPACE_RAID_ACTION *TARVSpaceRaidActionAlloc(void);
void TARVSpaceRaidActionListFree(SPACE_RAID_ACTION *list);
/* Puts the action right after the list's first one (first in an empty list). */
void SpaceRaidActionListInsert(SPACE_RAID_ACTION **ppList, SPACE_RAID_ACTION *action);
/* The actions of a task on a hybrid space for a partition plan, whose nodes lose the
 * disks the actions take. 0 with the list handed over, or -1. */
int TARVSpaceRaidActionDecide(int task, const SPACE_INFO *space, SPACE_PARTITION_LIST *plan,
                              SPACE_RAID_ACTION **ppActions);
/* The action for a RAID 1 that gets the node's disks; 0 or -1. */
int SpaceRaidActionRaid1Plan(const RAID_INFO *raid, SPACE_PARTITION_LIST *node, SPACE_RAID_ACTION **ppActions);
/* One action 5 with the node's partition on every disk left in the node; 0 or -1. */
int SpaceRaidActionAddDiskPlan(const RAID_INFO *raid, SPACE_PARTITION_LIST *node, SPACE_RAID_ACTION **ppActions);


/* Jobs that give new disks to a hybrid space: each new disk gets slices lined up with
 * the space's arrays, and each array is repaired, converted or grown, or a new array is
 * made on slices no array uses yet. */

/* The array a repair item is for. */
typedef struct _tag_SPACE_REPAIR_TARGET_ {
    int32_t isNewRaid;           /* non-zero: a new array */
    char szRaidPath[128];        /* the array to repair */
} SPACE_REPAIR_TARGET;

/* Disks for one array of a repair (list node). */
typedef struct _tag_SPACE_REPAIR_ITEM_ {
    TLIBSZLIST *pDisks;
    SPACE_REPAIR_TARGET *pTarget;
    struct _tag_SPACE_REPAIR_ITEM_ *next;
} SPACE_REPAIR_ITEM;

/* The job (caller's storage). */
typedef struct _tag_SPACE_TASK_ {
    SPACE_INFO *pSpace;
    TLIBSZLIST *pNewDisks;            /* whole-disk paths */
    SPACE_REPAIR_ITEM *pRepairItems;  /* or NULL */
    SPACE_TASK_CALLBACK pfnCallback;  /* or NULL */
} SPACE_TASK;

/* The codes the expansion engine sends, each with the RAID paths acted on in the pass
 * and the task's space. */
#define SPACE_TASK_EVENT_FIRST_PASS  4
#define SPACE_TASK_EVENT_SECOND_PASS 5

/* 1 when the task may run with the task's disks, else 0 (logged; 0xDA00 for a disk of
 * another space, 0xD900 for a space that refuses the task). */
int TARVSpaceTaskCanDo(int taskCode, const SPACE_TASK *task);
/* The checks of a repair by items (plain spaces with items, several-array spaces). */
int SpaceRepairCanDo(int taskCode, const SPACE_TASK *task);
/* The checks of new disks given to a space. */
int SpaceExpandCanDo(int taskCode, const SPACE_TASK *task);
/* The callback (when there is one) with {code, list, the task's space}. */
void SpaceTaskSpaceNotify(const SPACE_TASK *task, int code, TLIBSZLIST *pList);
/* The callback (when there is one) with {code, a list holding the path ("" for NULL), no
 * space}. */
void TARVSpaceTaskDiskNotify(const SPACE_TASK *task, int code, const char *diskPath);
/* The callback (when there is one) with {code, value, no space}. */
void TARVSpaceTaskNotify(const SPACE_TASK *task, int code, int value);
/* Grows or heals the task's hybrid space by the plan's slices of its new disks: decides
 * the RAID actions, carries them out in two passes with rebuild waits and rebuilds the
 * space map. 0 (also when only the final waits failed) or -1; nothing done is undone. */
int TARVSpaceQVAExpand(const SPACE_TASK *task, SPACE_PARTITION_LIST *plan);
/* Adds the devices to the action's array in order and rewrites the per-disk blocks of
 * the space and the joined disks. 0 (also when only the blocks failed) or -1 at the first
 * device that could not be added. */
int TARVSpaceRaidAddDisk(const SPACE_TASK *task, SPACE_RAID_ACTION *action, TLIBSZLIST *pDevices);
/* Creates an array of the level on the devices at the md path and adds it to the
 * space's volume group (and its room to "lv", unless the space is a storage pool). 0 or
 * -1; an array that is not active right after creation is removed again. */
int TARVSpaceExpandByCreateRaid(SPACE_INFO *space, const char *mdPath, RAID_LEVEL level, TLIBSZLIST *pDevices);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using SpaceListOwner = Owner<SPACE_INFO, TARVSpaceInfoListFree>;
using SpaceMetaListOwner = Owner<SPACE_META, TARVSpaceMetaListFree>;
using SpaceBlockOwner = Owner<TARV_BLOCK, TARVSpaceBlockFree>;
using SpacePlanOwner = Owner<SPACE_PARTITION_LIST, TARVSpaceDiskPartitionPlanFree>;
using SpaceRaidActionListOwner = Owner<SPACE_RAID_ACTION, TARVSpaceRaidActionListFree>;
}  /* namespace tarv */
#endif

#endif
