/*
 * Frees a linked list, reading each next pointer before its node goes.
 */
#include <cstdlib>

#include "tarv/lvm.h"

void TARVLVMVGSBListFree(LVM_VG_SB_LIST *list)
{
    while (list != nullptr) {
        LVM_VG_SB_LIST *next = list->next;
        TARVLVMVGSBFree(list->sb);
        free(list);
        list = next;
    }
}
