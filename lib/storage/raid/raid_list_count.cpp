/*
 * Counts the nodes that hold an array; a null head gives -1 rather than 0.
 */
#include "tarv/error.h"
#include "tarv/raid.h"

int TARVRaidListCount(const RAID_LIST *pHead)
{
    if (pHead == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int count = 0;
    for (const RAID_LIST *n = pHead; n != nullptr; n = n->next) {
        if (n->pInfo != nullptr)
            ++count;
    }
    return count;
}
