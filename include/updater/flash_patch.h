/* The flash-memory update path: models whose system lives in raw flash partitions (MTD
 * devices) instead of on a boot partition. Either a fixed layout of 8 partitions on
 * "/dev/mtd0", or a RedBoot flash directory (FIS directory).
 *
 * The item table is the run's boot item table (UPDT_RUN, updater.h: one item per flash
 * partition, item name = partition name, file name = image file in the run's patch
 * directory). No path of the updater's main calls these functions; a flash model's
 * caller sets the partition-to-device table and the progress total of its run first. */
#ifndef UPDATER_FLASH_PATCH_H
#define UPDATER_FLASH_PATCH_H

#include <stddef.h>
#include <stdint.h>

#include <mtd/mtd-user.h>

#include "updater/boot_patch.h"

#ifdef __cplusplus
extern "C" {
#endif

#define UPDT_MSYS_DEVICE "/dev/mtd0"
#define UPDT_MSYS_PARTITIONS 8
#define UPDT_MSYS_ERASE_SIZE 16384
#define UPDT_MSYS_ERASE_UNITS 967
#define UPDT_FLASH_BACKUP_DIR "b@ckup"
#define UPDT_FLASH_DD_BLOCK 16384
#define UPDT_REDBOOT_IMAGE "RedBoot.msys"
#define UPDT_FIS_NAME_SIZE 16

/* A flash partition record: the 256-byte RedBoot FIS directory entry, used for both
 * layouts. The name fills all 16 bytes when it has no NUL. */
typedef struct _tag_UPDT_FIS_ENTRY_ {
    char name[UPDT_FIS_NAME_SIZE];
    uint32_t flashBase;   /* byte address */
    uint32_t memBase;     /* not used here */
    uint32_t size;        /* bytes of the partition */
    uint32_t entryPoint;  /* not used here */
    uint32_t dataLength;  /* bytes of data in it */
    unsigned char unused[220];
} UPDT_FIS_ENTRY;

/* A row of the partition-name to device-path table; the table ends with a NULL name. */
typedef struct _tag_UPDT_MTD_DEVICE_ {
    const char *szName;
    const char *szDevice;
} UPDT_MTD_DEVICE;

/* Sets the run's partition-to-device table (not copied: it must outlive its use; NULL
 * clears it). The updater itself never fills it. */
void UPDTMtdDeviceTableSet(UPDT_RUN *run, const UPDT_MTD_DEVICE *table);
/* Sets the bytes a run will copy and compare, and starts its count at 0. With a total
 * of 0 the copy and compare write no progress value. */
void UPDTCopyProgressTotalSet(UPDT_RUN *run, uint64_t total);

/* The fixed layout: 8 records from the flash's own layout request; 8, or -1. */
int UPDTMSysGetPartitionInfo(UPDT_RUN *run, UPDT_FIS_ENTRY *parts);
/* Fills the items from the fixed layout's records (erase size 16384, 967 units). */
int UPDTMSysInitPatchInfo(UPDT_RUN *run, const UPDT_FIS_ENTRY *parts, int count);
/* Fills the items from a FIS directory. */
int UPDTInitPatchInfo(UPDT_RUN *run, const UPDT_FIS_ENTRY *fis, int count);
/* Fills an item whose image is not in the patch from its FIS entry. */
int UPDTInitPatchItem(UPDT_RUN *run, UPDT_PATCH_INFO *item, const UPDT_FIS_ENTRY *entry);
/* Index of the record of that name, ignoring case; -1 when none. */
int GetIdxByName(const char *szName, const UPDT_FIS_ENTRY *parts, int count);
/* Device path of a partition from the table; NULL when unknown. */
const char *SzUPDTGetDeviceByName(UPDT_RUN *run, const char *szName);
/* A device's MTD information (size at least 32 bytes). */
int TARVMTDGetDeviceInfo(const char *szDevice, struct mtd_info_user *info, int size);
/* The first two words "/usr/bin/cksum" prints for path (16-byte buffers each). */
int UPDTFileCksumGet(const char *szPath, char *szChecksum, char *szLength);
/* 1 for "tarvcfg", "vendor", "RedBoot Config" and "FIS Directory" (any case), else 0. */
int UPDTIsFixedPartition(const char *szName);
/* Moves erase blocks to the items with a negative balance and shifts the later ones. */
int ErrUPDTAdjustPartitionSize(UPDT_RUN *run, UPDT_PATCH_INFO *items, int count);
/* Formats "/dev/mtd0" and re-partitions it from 8 sizes in erase units. */
int UPDTMSysFormat(const unsigned int *units, int n);
/* Backs every partition up to "<patch>/b@ckup/mtd_<name>". */
int UPDTBackupOldPartition(UPDT_RUN *run, const UPDT_FIS_ENTRY *parts, int count);
/* Writes the items that need it (all of them after a re-partitioning, which sets
 * *repartitioned to 1). */
int UPDTMSysDoPatch(UPDT_RUN *run, const UPDT_FIS_ENTRY *parts, int count, int *repartitioned);
/* Writes every backup back, restoring the old layout first when repartitioned is 1. */
int UPDTMSysRollBack(UPDT_RUN *run, const UPDT_FIS_ENTRY *parts, int count, int repartitioned);
/* Copies or compares the first file in chunks to its end; 0, or -1 (a difference, or a
 * first file that does not hold exactly length bytes, included). A copy writes no byte
 * past length. */
int UPDTCopyFile(UPDT_RUN *run, const char *szSrc, const char *szDst, int64_t length, size_t chunk);
int UPDTVerifyFile(UPDT_RUN *run, const char *szA, const char *szB, int64_t length, size_t chunk);

#ifdef __cplusplus
}
#endif

#endif
