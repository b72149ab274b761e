/*
 * Makes an empty group record with its PV list in place, ready for the enumeration to fill. If the
 * list cannot be made, the record is freed again and null comes back.
 */
#include <cstdlib>

#include "common/log.h"
#include "tarv/lvm.h"

LVM_VG_SB *TARVLVMVGSBAlloc(void)
{
    auto *sb = static_cast<LVM_VG_SB *>(calloc(1, sizeof(LVM_VG_SB)));
    if (sb == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate LVM_VG_SB , errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    sb->pvList = TLIBCSzListAlloc(256);
    if (sb->pvList == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate list, errno=0x%X", TLIBCErrGet());
        free(sb);
        return nullptr;
    }
    return sb;
}
