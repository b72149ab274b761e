/*
 * Puts a record at the head of a list in a new node, which owns it from then on. On failure the
 * list is unchanged and the record stays the caller's to free.
 */
#include <cstdlib>

#include "common/log.h"
#include "tarv/lvm.h"

int TARVLVMPVSBListPush(LVM_PV_SB_LIST **pList, LVM_PV_SB *pv)
{
    if (pList == nullptr || pv == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto *node = static_cast<LVM_PV_SB_LIST *>(calloc(1, sizeof(LVM_PV_SB_LIST)));
    if (node == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to calloc, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    node->pv = pv;
    node->next = *pList;
    *pList = node;
    return 0;
}
