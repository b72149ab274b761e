/*
 * Releases a volume group record together with its two lists; null is accepted.
 */
#include <cstdlib>

#include "tarv/lvm.h"

void TARVLVMVGSBFree(LVM_VG_SB *sb)
{
    if (sb == nullptr)
        return;
    TLIBCSzListFree(sb->pvList);
    TARVLVMLVInfoListFree(sb->lvList);
    free(sb);
}
