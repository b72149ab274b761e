// What the storage modules above raid read of an array member's superblock.
#ifndef TARV_LIB_RAID_MEMBER_H
#define TARV_LIB_RAID_MEMBER_H

// 1 with the number of the array the partition belongs to, 0 when it carries no
// superblock, -1.
int RaidDiskMdNumberGet(const char *szPartPath, int *pMdNo);

#endif
