/* Volume paths: which volume holds a path, and of what kind it is. */
#ifndef TARV_VOLUME_H
#define TARV_VOLUME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The family of a volume path; one bit each so that callers can pass masks. */
typedef enum _tag_VOLUME_KIND_ {
    VOLUME_KIND_INTERNAL = 1,   /* "/volume" and a number */
    VOLUME_KIND_INTERNAL_X = 2, /* "/volumeX" and a number */
    VOLUME_KIND_USB = 4,        /* "/volumeUSB" */
    VOLUME_KIND_SATA = 8,       /* "/volumeSATA" */
} VOLUME_KIND;

typedef struct _tag_VOLUME_PATH_INFO_ {
    char szRootPath[128]; /* "/volume1", "/volumeUSB1/usbshare1-2" ... */
    int kind;             /* VOLUME_KIND */
} VOLUME_PATH_INFO;

typedef struct _tag_VOLUME_NUM_INFO_ {
    int number; /* the number after the prefix, 0 when no digits follow */
    int kind;   /* VOLUME_KIND */
} VOLUME_NUM_INFO;

/*
 * Both parsers look at the text only: they touch no file and do not resolve "..",
 * "." or symbolic links, so "/volume1/../etc" lies on /volume1 for them. Callers that
 * decide access by the answer canonicalise the path first.
 */

/* The root path and kind of the volume that holds path. 0 on success; -1 with 0x0D00
 * for a NULL argument; -1 without touching the error record (nor *out) when the path
 * lies on no volume. */
int TARVVolumePathParse(const char *path, VOLUME_PATH_INFO *out);

/* The number and kind of the volume of a mount path (or of a path below one). 1 when
 * parsed; 0 for a path of no supported form (*out untouched); -1 with 0x0D00 for a
 * NULL argument. */
int TARVVolumeMountPathParse(const char *path, VOLUME_NUM_INFO *out);

/* A mounted or known volume; a singly linked list through next, freed with
 * TARVVolInfoListFree. */
typedef struct _tag_TARVVOLINFOLIST_ {
    int32_t number;         /* from the mount path, 0 when no digits follow its prefix */
    int32_t kind;           /* VOLUME_KIND */
    int32_t container;      /* internal: the space's SPACE_CONTAINER_TYPE; USB, eSATA: 8
                             * from TARVMountVolInfoGet, 0 in TARVMountVolAllEnum's list */
    int32_t fsType;         /* FS_TYPE; -1 for an internal volume that is not mounted */
    char szDevPath[32];     /* the device under the volume, cut to 31 characters */
    int32_t mounted;        /* 1 mounted, 0 not */
    char szMountPath[32];   /* cut to 31 characters */
    uint64_t ullFree;       /* bytes free to unprivileged users; 0 when not mounted */
    uint64_t ullTotal;      /* bytes; 0 when not mounted */
    int32_t writable;       /* 1 when the volume may be written */
    struct _tag_TARVVOLINFOLIST_ *next;
} TARVVOLINFOLIST;

/* Container value of a USB or eSATA volume queried by its path. */
#define VOLUME_CONTAINER_EXTERNAL 8

/* The volume that holds an absolute path: USB and eSATA volumes by their mount (the
 * share's mount, else the port's), internal volumes among the storage spaces, mounted or
 * not. Fills every field of *out but next. 0, or -1 (0x0600 no such volume, 0x0D00 a path
 * of no volume form). out may be NULL for an internal volume: the call then only tells
 * whether the volume is known. */
int TARVMountVolInfoGet(const char *path, TARVVOLINFOLIST *out);
/* The internal volumes (only the first space with onlyFirst), sorted by number; NULL
 * when there is none or on failure. */
TARVVOLINFOLIST *TARVVolumeMountVolInfoEnum(int onlyFirst);
void TARVVolInfoListFree(TARVVOLINFOLIST *list);
/* 1 when the volume holding the path is mounted and may be written; 0 otherwise. */
int TARVVolumeIsWritable(const char *path);

/* One volume of a USB or eSATA disk, filled into the caller's storage. */
typedef struct _tag_DISK_VOL_INFO_ {
    uint64_t ullTotal;      /* MiB, a remainder counting as a whole MiB */
    uint64_t ullUsed;       /* MiB: total less the space free to unprivileged users */
    int32_t status;         /* DISK_VOL_STATUS_* */
    char szShareName[128];
    char szSharePath[128];
    char szFsName[64];      /* the mount table's type, "fuseblk" given as "ntfs" */
    char szLabel[64];       /* "USB Disk 1" ... */
    char szMountPath[128];  /* empty when the disk is not mounted */
} DISK_VOL_INFO;

#define DISK_VOL_STATUS_NORMAL   0
#define DISK_VOL_STATUS_CORRUPT  1 /* the mount options say "corrupt" */
#define DISK_VOL_STATUS_UNUSABLE 2

/* One mounted partition of an external disk. */
typedef struct _tag_VOLUME_PART_INFO_ {
    int32_t partNo;  /* -1 when the whole disk is mounted */
    DISK_VOL_INFO info;
    int32_t mounted; /* 1 for every filled entry */
} VOLUME_PART_INFO;

#define VOLUME_PARTS_MAX 512

/* The mounted partitions of one disk. The share-name pointers point into the record
 * itself: never copy it by value. It is large (about 280 KB): hold it on the heap. */
typedef struct _tag_VOLUME_PARTS_INFO_ {
    uint64_t ullDiskSize;  /* MiB */
    uint64_t ullUsed;      /* 0: not computed for the whole disk */
    int32_t status;        /* 2 unusable; 0 when no partition is mounted */
    int32_t blBackup;      /* 1 for a USB-backup disk */
    int32_t nPart;
    int32_t diskNo;        /* -1 until found */
    char szLabel[64];
    char szFsName[64];     /* an unmounted USB-backup disk: the file system of partition 1 */
    char *pszShareName[VOLUME_PARTS_MAX];
    VOLUME_PART_INFO partitions[VOLUME_PARTS_MAX]; /* in the order of the mount table */
} VOLUME_PARTS_INFO;

/* The first mounted volume of the USB disk devName ("sdq"): 0, also when it is not
 * mounted; -1 for bad arguments (0x0D00), a failed allocation (0x0200) or an unreadable
 * mount table (0x0900). A mount counts for the disk when its device is the disk's or one
 * of its partitions ("/dev/sdq", "/dev/sdq1", never "/dev/sdqa1") and its mount point is
 * "/volumeUSB<n>" or lies below it. */
int TARVDiskUSBDevGetVolInfo(const char *devName, DISK_VOL_INFO *info);
/* Every mounted partition of the disk; isUSB 1 for a USB disk, 0 for an eSATA disk
 * ("/volumeSATA<n>"). Same results as TARVDiskUSBDevGetVolInfo. */
int TARVVolumePartsInfoGetByDev(const char *devName, VOLUME_PARTS_INFO *parts, int isUSB);

/* Written elsewhere: a disk's device name and its state; "fail", "fsck", "formatting" and
 * "init" mean the disk is not ready. */
#define VOLUME_USB_DISK_APPLYING "/tmp/usbdiskapplying"

/* Every volume of the kinds in kindMask (VOLUME_KIND bits, 0 counts as 1): eSATA records
 * (last found first), USB records (last found first), then the internal ones by number.
 * With onlyFirst at most the first one found in the order internal, USB, eSATA. No failure
 * fails the whole listing; NULL when nothing was found. */
TARVVOLINFOLIST *TARVMountVolAllEnum(int onlyFirst, int kindMask);
/* list with one record put at its head for each mounted partition of parts. */
TARVVOLINFOLIST *VolumeMountVolExtDiskEnum(int onlyFirst, TARVVOLINFOLIST *list, const VOLUME_PARTS_INFO *parts,
                                           const char *diskName);
/* 1 when the disk is ready, 0 when not (or when its state cannot be read). */
int VolumeUSBDiskIsReady(const char *diskName);

#ifdef __cplusplus
}
#endif

#endif
