/*
 * Frees the nodes of a list together with the records they own.
 */
#include <cstdlib>

#include "tarv/lvm.h"

void TARVLVMPVSBListFree(LVM_PV_SB_LIST *list)
{
    while (list != nullptr) {
        LVM_PV_SB_LIST *next = list->next;
        free(list->pv);
        free(list);
        list = next;
    }
}
