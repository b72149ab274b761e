/*
 * Links a node in at the front of a member list, which reverses insertion order.
 */
#include "tarv/error.h"
#include "tarv/raid.h"

int TARVRaidDiskListPush(RAID_DISK_LIST **ppHead, RAID_DISK_LIST *pNode)
{
    if (ppHead == nullptr || pNode == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    pNode->next = *ppHead;
    *ppHead = pNode;
    return 0;
}
