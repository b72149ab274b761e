/* md RAID arrays: the array record with its members and its shared list form, the
 * queries that read an array from the running kernel and sysfs, its health decision,
 * member superblocks read with "mdadm -E", and the two system arrays /dev/md0 (root,
 * partition 1 of every disk) and /dev/md1 (swap, partition 2). */
#ifndef TARV_RAID_H
#define TARV_RAID_H

#include <linux/raid/md_u.h> /* mdu_array_info_t */
#include <stdint.h>
#include <time.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Levels, one bit each (callers combine them into masks). */
typedef int RAID_LEVEL;
#define RAID_LEVEL_RAID0  0x01
#define RAID_LEVEL_RAID1  0x02
#define RAID_LEVEL_RAID5  0x04
#define RAID_LEVEL_RAID6  0x08
#define RAID_LEVEL_RAID10 0x10
#define RAID_LEVEL_LINEAR 0x20

typedef int RAID_STATUS;
#define RAID_STATUS_NORMAL   1
#define RAID_STATUS_DEGRADED 2
#define RAID_STATUS_CRASHED  4

/* The state of one member, from its sysfs "state" (and, for a spare, its "slot"). */
typedef int RAID_DISK_STATUS;
#define RAID_DISK_NORMAL     0x01 /* in sync */
#define RAID_DISK_FAILED     0x02 /* "faulty" */
#define RAID_DISK_CRASHED    0x04 /* "error" */
#define RAID_DISK_REBUILDING 0x08 /* a spare with a slot */
#define RAID_DISK_HOTSPARE   0x10 /* a spare with the slot "none" */
#define RAID_DISK_NOT_MEMBER 0x20

/* Resync or rebuild progress, in the units of the platform's sync-status request: five
 * consecutive 32-bit words (20 bytes, the 64-bit counts at bytes 4 and 12), as on the
 * 32-bit appliance. */
#define RAID_SYNC_NONE      0 /* no resync or rebuild */
#define RAID_SYNC_RUNNING   1 /* under way, with progress */
#define RAID_SYNC_REQUESTED 2 /* under way, nothing done yet */
typedef struct __attribute__((packed, aligned(4))) _tag_RAID_SYNC_STATUS_ {
    int32_t state;
    uint64_t ullDone;
    uint64_t ullTotal;
} RAID_SYNC_STATUS;

/* One member (heap node). */
typedef struct _tag_RAID_DISK_LIST_ {
    char szPath[128];        /* partition device path, "/dev/sda3" */
    RAID_DISK_STATUS status;
    int slot;                /* -1 when the slot is "none" */
    struct _tag_RAID_DISK_LIST_ *next;
} RAID_DISK_LIST;

/* One array (heap record, zeroed by TARVRaidInfoAlloc, freed with its members by
 * TARVRaidInfoFree). */
typedef struct _tag_RAID_INFO_ {
    int mdNo;                  /* N of /dev/mdN */
    char szPath[128];
    char szUUID[64];           /* empty from the kernel query */
    RAID_LEVEL level;          /* 0 for a level outside RAID_LEVEL */
    int metaMajor;             /* superblock format (0 for 0.90 metadata) */
    int metaMinor;
    RAID_STATUS status;
    RAID_SYNC_STATUS sync;
    uint64_t ullSize;          /* array size in bytes */
    uint64_t ullMemberSize;    /* bytes used on each member; 0 for raid0 and linear */
    int raidDisks;             /* member slots */
    int activeDisks;
    int spareDisks;
    RAID_DISK_LIST *pMembers;
} RAID_INFO;

/* A list of arrays shared between holders; only the head's count is used. The holder
 * that builds it sets the count to 1, each further holder raises it, and
 * TARVRaidListFree frees the list with its arrays at the last reference. */
typedef struct _tag_RAID_LIST_ {
    RAID_INFO *pInfo;
    struct _tag_RAID_LIST_ *next;
    int refCount;
} RAID_LIST;

/* What TARVRaidListSearch looks for; NULL fields are not asked. */
#define RAID_FILTER_KEY_PATH 1 /* the key is an array path */
#define RAID_FILTER_KEY_DISK 2 /* the key is a member disk */
typedef struct _tag_RAID_LIST_FILTER_ {
    const char *szKey;
    const int *pSync;      /* 0: no resync; 1: a resyncing raid1, raid5 or raid6 */
    const int *pContainer; /* DISK_CONTAINER_* of the first member (tarv/disk.h) */
    int keyKind;           /* RAID_FILTER_KEY_* */
} RAID_LIST_FILTER;

/* Records and lists. */
RAID_INFO *TARVRaidInfoAlloc(void);
void TARVRaidInfoFree(RAID_INFO *pInfo);
RAID_INFO *TARVRaidInfoDup(const RAID_INFO *pInfo);
RAID_DISK_LIST *TARVRaidDiskListAlloc(void);
int TARVRaidDiskListPush(RAID_DISK_LIST **ppHead, RAID_DISK_LIST *pNode);
void TARVRaidDiskListFree(RAID_DISK_LIST *pHead);
int TARVRaidDiskCount(const RAID_DISK_LIST *pMembers, int statusMask);
int TARVRaidListPush(RAID_LIST **ppHead, RAID_INFO *pInfo);
int TARVRaidListFree(RAID_LIST *pHead);
int TARVRaidListCount(const RAID_LIST *pHead);
int TARVRaidListSearch(RAID_LIST *pHead, const RAID_LIST_FILTER *pFilter, RAID_INFO **ppFound);
int TARVRaidDiskListSearch(RAID_DISK_LIST *pMembers, const char *szDiskPath, RAID_DISK_LIST **ppFound);

/* Queries. TARVRaidInfoGet: 1 with a new record, 0 when the array is not running (0x0600),
 * -1 on failure. TARVRaidInfoEnum: the number of records in the list it hands over, or
 * -1. */
int TARVRaidInfoGet(const char *szMdPath, RAID_INFO **ppInfo);
int TARVRaidInfoEnum(RAID_LIST **ppList);
int TARVRaidPathEnum(TLIBSZLIST **pList);
int TARVRaidIsDetected(const char *szMdPath);
int TARVRaidCheckActive(const char *szMdPath);
int TARVRaidDiskListGet(const char *szMdPath, RAID_DISK_LIST **ppMembers);
int TARVRaidDiskCreate(const char *szMemberDir, RAID_DISK_LIST **ppNode);

/* One request each on an open array device; 0 or -1 (0x0600 not running, 0x8000 the
 * request failed). */
int TARVRaidIoctlInfo(int fd, mdu_array_info_t *pArrayInfo);
int TARVRaidIoctlSize(int fd, uint64_t *pullBytes);
int TARVRaidIoctlStatus(int fd, RAID_STATUS *pStatus);
int TARVRaidRebuildStatusGet(int fd, RAID_SYNC_STATUS *pSync);

int TARVRaidDecideStatus(const mdu_array_info_t *pArrayInfo, const RAID_DISK_LIST *pMembers, RAID_STATUS *pStatus);
int TARVRaidParityDiskCount(RAID_LEVEL level, int memberCount);
int TARVRaidRebuildProgressCalculate(TLIBSZLIST *pMdPaths, uint64_t *pullDone, uint64_t *pullTotal);

/* What "mdadm -E" tells of one member's superblock (filled into the caller's storage). */
typedef struct _tag_RAID_SUPERBLOCK_ {
    int verMajor;
    int verMinor;
    char szUUID[64];      /* the array's UUID */
    char szArrayDev[64];  /* "/dev/mdN" */
    RAID_LEVEL level;     /* any level text outside the table gives RAID_LEVEL_RAID5 */
    int raidDevices;
    int role;             /* the member's slot; -1 for a spare */
    int events;
} RAID_SUPERBLOCK;

/* 1 when the member's superblock was read, 0 when "mdadm -E" printed nothing, -1. */
int TARVRaidSuperblockGet(const char *szDevPath, RAID_SUPERBLOCK *pSuperblock);
/* 1 with the array's UUID, 0 when the array is not running, -1 (0x6100: no members). */
int TARVRaidUUIDGet(const char *szMdPath, char *szBuf, int cbBuf);
/* 1 when partition partNo of the disk (partNo 0 or less: the array's own member
 * partition number) carries the array's UUID, which is stored in the record; else 0. */
int TARVRaidIsDiskBelongTo(RAID_INFO *pInfo, int partNo, const char *szDiskPath);
/* 1 with the array number when the disk is used by an array, 0 when not, -1. */
int TARVRaidDiskIsUsedByRaid(const char *szDiskPath, int *pMdNo);

/* The two system arrays: /dev/md0 (root) and /dev/md1 (swap). */
typedef struct _tag_RAID_SYSTEM_INFO_ {
    RAID_INFO *pRoot;
    RAID_INFO *pSwap;
} RAID_SYSTEM_INFO;

/* The state of a disk's system partitions. */
#define RAID_SYSTEM_DISK_GOOD       1
#define RAID_SYSTEM_DISK_NEED_FIX   2
#define RAID_SYSTEM_DISK_NOT_MEMBER 32

int TARVRaidSystemGet(RAID_SYSTEM_INFO *pSystem);
void TARVRaidSystemFree(RAID_SYSTEM_INFO *pSystem);
/* The disk's RAID_DISK_STATUS in each system array (RAID_DISK_NOT_MEMBER when it is not
 * in it): 1 when it is in either, 0 in neither, -1. */
int TARVRaidSystemDiskStatusDetailGet(const RAID_SYSTEM_INFO *pSystem, const char *szDiskPath, int *pRootState,
                                      int *pSwapState);
/* RAID_SYSTEM_DISK_*: 1 when the disk is in a system array, 0 when not, -1. */
int TARVRaidSystemDiskStatusGet(const RAID_SYSTEM_INFO *pSystem, const char *szDiskPath, int *pState);


/* Commands on arrays. 0 on success, -1 on failure. */
typedef struct _tag_RAID_CREATE_REQ_ {
    char *szDevice;          /* the array to create, such as /dev/md2 */
    int32_t *pMetaVersion;   /* {major, minor}; NULL means 1.2 */
    RAID_LEVEL level;
    int32_t spares;          /* spare members, 0 or more */
    int32_t raidDevices;     /* active member slots, 1 or more */
    uint64_t size;           /* bytes used on each member; 0 lets the command choose */
    TLIBSZLIST *pMembers;    /* member partition paths, more than spares of them */
    int32_t needsResync;     /* 0: created without an initial resync */
} RAID_CREATE_REQ;

typedef struct _tag_RAID_ASSEMBLE_REQ_ {
    char *szDevice;
    char *szUUID;            /* NULL: none */
    int32_t force;
    TLIBSZLIST *pMembers;    /* at least one */
} RAID_ASSEMBLE_REQ;

int TARVRaidCreate(const RAID_CREATE_REQ *pReq);
/* The size hint of a new array in KiB (0: none), from the first "/tmp/volume.<GiB>". */
uint64_t RaidCreateSizeHintGet(void);
int TARVRaidAdd(const char *szMdPath, const char *szPartPath);
int TARVRaidDevCountChange(const char *szMdPath, int addCount);
/* Always 0 once the command ran: callers check TARVRaidIsDetected. */
int TARVRaidAssemble(const RAID_ASSEMBLE_REQ *pReq);
int TARVRaidAssembleByInfo(const RAID_INFO *pInfo);
int TARVRaidStop(const char *szMdPath);
int TARVRaidRemove(const RAID_INFO *pInfo);
int TARVRaidCleanSuperblock(const RAID_INFO *pInfo, const char *szUUID);
int RaidPartSuperblockZero(const char *szDevPath);
int TARVRaidRemoveDisk(const char *szMdPath, const char *szPartPath, int failFirst);
int TARVRaidRebuildWait(const char *szMdPath, int statusMask);
int TARVRaidBadSectorRemap(const char *szMdPath, int enable);
int TARVRaidGenDataScrubbingFilePath(const char *szMdPath, char *szBuf, int cbBuf);
int TARVRaidRemoveDataScrubbing(const char *szMdPath);
int TARVRaidSystemAdd(const char *szDiskPath);

/* The clock and sleep of the commands' waits and of the reshape backup file's name.
 * NULL entries take the real ones; a NULL table puts both back. */
typedef struct _tag_RAID_CLOCK_ {
    time_t (*now)(void);
    void (*sleepSeconds)(unsigned int seconds);
} RAID_CLOCK;
void TARVRaidClockSet(const RAID_CLOCK *pClock);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using RaidInfoOwner = Owner<RAID_INFO, TARVRaidInfoFree>;
using RaidListOwner = Owner<RAID_LIST, TARVRaidListFree>;
}  /* namespace tarv */
#endif

#endif
