/*
 * Frees a whole list of logical volume records; a null list is allowed.
 */
#include <cstdlib>

#include "tarv/lvm.h"

void TARVLVMLVInfoListFree(LVM_LV_INFO *list)
{
    while (list != nullptr) {
        LVM_LV_INFO *next = list->next;
        free(list);
        list = next;
    }
}
