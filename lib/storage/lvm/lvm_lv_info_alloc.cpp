/*
 * Gives a zeroed logical volume record, or null with the out-of-memory error set.
 */
#include <cstdlib>

#include "tarv/error.h"
#include "tarv/lvm.h"

LVM_LV_INFO *TARVLVMLVInfoAlloc(void)
{
    auto *lv = static_cast<LVM_LV_INFO *>(calloc(1, sizeof(LVM_LV_INFO)));
    if (lv == nullptr)
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
    return lv;
}
