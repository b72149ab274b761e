/*
 * Links a record at the end of a list and gives the one before it; null comes back both for a
 * first element and for null arguments.
 */
#include "tarv/lvm.h"

LVM_LV_INFO *TARVLVMLVInfoListAppend(LVM_LV_INFO **pList, LVM_LV_INFO *lv)
{
    if (pList == nullptr || lv == nullptr)
        return nullptr;
    lv->next = nullptr;
    if (*pList == nullptr) {
        *pList = lv;
        return nullptr;
    }
    LVM_LV_INFO *last = *pList;
    while (last->next != nullptr)
        last = last->next;
    last->next = lv;
    return last;
}
