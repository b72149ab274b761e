/*
 * Makes an empty group record with its PV list in place; the caller gets both or null.
 */
#include <cstdlib>

#include "common/log.h"
#include "tarv/lvm.h"

LVM_VG_INFO *TARVLVMVGInfoAlloc(void)
{
    // The zeroed refCount needs no further setup: TARVLVMVGInfoFree treats 0 like a single holder.
    auto *vg = static_cast<LVM_VG_INFO *>(calloc(1, sizeof(LVM_VG_INFO)));
    if (vg == nullptr) {
        TARV_LOG(LOG_ERR, "failed to alloc VG info, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    vg->pvList = TLIBCSzListAlloc(128);
    if (vg->pvList == nullptr) {
        TARV_LOG(LOG_ERR, "failed to alloc PV list, errno=%m");
        free(vg);
        return nullptr;
    }
    return vg;
}
