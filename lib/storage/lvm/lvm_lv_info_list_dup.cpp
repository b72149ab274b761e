/*
 * Copies a list record by record in the same order; null means an empty list or a failed
 * allocation.
 */
#include "tarv/lvm.h"

LVM_LV_INFO *TARVLVMLVInfoListDup(const LVM_LV_INFO *list)
{
    LVM_LV_INFO *copy = nullptr;
    LVM_LV_INFO **tail = &copy;
    for (const LVM_LV_INFO *lv = list; lv != nullptr; lv = lv->next) {
        LVM_LV_INFO *one = TARVLVMLVInfoAlloc();
        if (one == nullptr) {
            TARVLVMLVInfoListFree(copy);
            return nullptr;
        }
        *one = *lv;
        // The struct copy brought the source's link along; left in place, freeing copy after a
        // later failure would run on into the source list.
        one->next = nullptr;
        *tail = one;
        tail = &one->next;
    }
    return copy;
}
