/*
 * Makes a separate copy of a volume group record, with its logical volumes and its list of
 * physical volumes, and refreshes the volume sizes from the devices. A failed list copy frees the
 * partial record and returns null, so the caller gets a whole clone or nothing.
 */
#include <cstring>

#include "common/log.h"
#include "tarv/space.h"

LVM_VG_INFO *TARVLVMVGInfoClone(const LVM_VG_INFO *vg)
{
    if (vg == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    LVM_VG_INFO *copy = TARVLVMVGInfoAlloc();
    if (copy == nullptr)
        return nullptr;
    memcpy(copy->szName, vg->szName, sizeof(copy->szName));
    memcpy(copy->szPath, vg->szPath, sizeof(copy->szPath));
    memcpy(copy->szUUID, vg->szUUID, sizeof(copy->szUUID));
    copy->designedPVs = vg->designedPVs;
    copy->totalSize = vg->totalSize;
    copy->freeSize = vg->freeSize;
    copy->extentSize = vg->extentSize;
    copy->blNormal = vg->blNormal;
    if (vg->lvList != nullptr) {
        copy->lvList = TARVLVMLVInfoListDup(vg->lvList);
        if (copy->lvList == nullptr) {
            TARVLVMVGInfoFree(copy);
            return nullptr;
        }
    }
    // A volume resized since the record was read shows its size now.
    for (LVM_LV_INFO *lv = copy->lvList; lv != nullptr; lv = lv->next) {
        uint64_t size = 0;
        // When the device size cannot be read, the recorded size stays.
        if (TARVSpaceDeviceSizeGet(lv->szDmPath, &size) == 0)
            lv->size = size;
    }
    if (vg->pvList != nullptr) {
        for (int i = 0; i < vg->pvList->nItem; ++i) {
            const char *pv = TLIBCSzListGet(vg->pvList, i);
            // Null entries are skipped, while a failed push gives up the clone.
            if (pv != nullptr && TLIBCSzListPush(&copy->pvList, pv) < 0) {
                TARVLVMVGInfoFree(copy);
                return nullptr;
            }
        }
    }
    return copy;
}
