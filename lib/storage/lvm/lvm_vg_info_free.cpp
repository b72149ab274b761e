/*
 * Gives up one hold on a group record; the last one frees it with its PV and LV lists.
 */
#include <cstdlib>

#include "tarv/lvm.h"

void TARVLVMVGInfoFree(LVM_VG_INFO *vg)
{
    if (vg == nullptr)
        return;
    // Another holder still uses it.
    if (vg->refCount > 1) {
        --vg->refCount;
        return;
    }
    TLIBCSzListFree(vg->pvList);
    TARVLVMLVInfoListFree(vg->lvList);
    free(vg);
}
