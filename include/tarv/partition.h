/* Partitions of a disk. Sizes and positions are in 512-byte sectors. */
#ifndef TARV_PARTITION_H
#define TARV_PARTITION_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reads partition n (1 and up) of the disk ("sda" or "/dev/sda") from the partitioning
 * tool. Returns its size; stores its start sector and its partition type (0x83, 0xfd ...)
 * where those pointers are not NULL. -1 when the partition cannot be read; *pStart and
 * *pType are then left untouched. */
long long RCPartitionConfigs(int n, const char *szDisk, unsigned long long *pStart, unsigned int *pType);

#ifdef __cplusplus
}
#endif

#endif
