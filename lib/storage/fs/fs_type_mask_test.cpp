/*
 * Tests a type's bit in a mask; an empty mask gives 0 even for a type out of range.
 */
#include "tarv/fs.h"

int TARVFSTypeMaskTest(int fsType, int mask)
{
    if (mask == 0)
        return 0;
    if (fsType < FS_TYPE_REISERFS || fsType > FS_TYPE_HFSPLUS)
        return -1;
    return (mask & (1 << fsType)) != 0 ? 1 : 0;
}
