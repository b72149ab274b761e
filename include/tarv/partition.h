/* Partitions of a disk. Sizes and positions are in 512-byte sectors. */
#ifndef TARV_PARTITION_H
#define TARV_PARTITION_H

#include <stdint.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Partition types. */
#define PARTITION_TYPE_LINUX    0x83
#define PARTITION_TYPE_SWAP     0x82
#define PARTITION_TYPE_RAID     0xfd
#define PARTITION_TYPE_EXTENDED 0x0f

/* Layout kinds: Linux partition types (no RAID support), RAID autodetect types. */
#define PARTITION_KIND_LINUX 0
#define PARTITION_KIND_RAID  1

/* One partition of a layout; a start and size of -1 reach the end of the disk. */
typedef struct _tag_PARTITION_DESC_ {
    uint64_t start;
    uint64_t size;
    uint32_t type;
} PARTITION_DESC;

/* One row of the built-in layout table, which the disks of a layout version share. */
typedef struct _tag_PARTITION_LAYOUT_ {
    int version;
    int kind;        /* PARTITION_KIND_* */
    uint64_t size1;  /* partition 1 (the system) */
    uint64_t size2;  /* partition 2 (swap) */
    uint64_t gap;    /* from the end of partition 2 to the start of partition 3 */
    PARTITION_DESC part[3];
    int builtin;     /* 1: the row of models with built-in storage */
} PARTITION_LAYOUT;

/* What sector 0 of a disk holds. */
typedef int PARTITION_TABLE_TYPE;
#define PARTITION_TABLE_NONE  1
#define PARTITION_TABLE_MSDOS 2 /* a master boot record */
#define PARTITION_TABLE_GPT   3 /* a master boot record with a protective entry */

/* The table row of a layout version (0 means 7) and kind on this model; -1 when none. */
int PartitionLayoutFind(int version, int kind);

/* 1 when partitions 1 and 2 of the disk are those of a table row of the kind (its
 * version stored when pVersion is given), else 0. */
int TARVPartitionCheckLayout(const char *szDisk, int kind, int *pVersion);
/* The layout version in use on the appliance: 0, or -1. */
int TARVPartitionSystemLayoutGet(int *pVersion);
/* The layout version every disk of the list shares: 0, or -1. */
int TARVPartitionLayoutGetByDisk(TLIBSZLIST *pDisks, int *pVersion);
/* The PARTITION_TABLE_TYPE of a disk: 0, or -1. */
int TARVPartitionTableTypeGet(const char *szDisk, int *pType);

/* Reads partition n (1 and up) of the disk ("sda" or "/dev/sda") from the partitioning
 * tool. Returns its size; stores its start sector and its partition type (0x83, 0xfd ...)
 * where those pointers are not NULL. -1 when the partition cannot be read; *pStart and
 * *pType are then left untouched. */
long long RCPartitionConfigs(int n, const char *szDisk, unsigned long long *pStart, unsigned int *pType);


/* The request of TARVPartitionExec. */
typedef struct _tag_PARTITION_EXEC_SPEC_ {
    int number;
    int type;        /* written in hexadecimal */
    uint64_t start;  /* the gap before the partition */
    uint64_t size;   /* 0: to the end of the disk */
} PARTITION_EXEC_SPEC;

#define PARTITION_CREATE_SYSTEM 0x1 /* partitions 1 and 2 on a new table */
#define PARTITION_CREATE_DATA   0x2 /* partition 3 */

/* Partition commands: 0, or -1. */
int TARVPartitionCreate(const char *szDisk, int flags, int *pVersion);
int TARVPartitionLogicalCreate(const char *szDisk, int *pVersion, int n, uint64_t size, int type);
/* mode 1: partitions 1 and 2, 2: partitions 3 to 128, 3: all; then a new MS-DOS
 * signature whatever the mode (the entries left stay). */
int TARVPartitionClean(const char *szDisk, int mode);
int TARVPartitionTableAdd(const char *szDisk);
/* mode 1 creates, mode 2 deletes one partition. */
int TARVPartitionExec(int mode, const char *szDisk, const PARTITION_EXEC_SPEC *pSpec);
int PartitionMdSuperblockZero(const char *szDisk, int n);

#ifdef __cplusplus
}
#endif

#endif
