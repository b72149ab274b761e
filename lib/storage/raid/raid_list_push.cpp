/*
 * Adds arrays to a RAID_LIST and releases the whole list by reference count.
 */
#include <syslog.h>

#include <cstdlib>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/raid.h"

// The head stays where it is, so every holder of the list keeps seeing the same head
// and its count.
int TARVRaidListPush(RAID_LIST **ppHead, RAID_INFO *pInfo)
{
    if (ppHead == nullptr || pInfo == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto *node = static_cast<RAID_LIST *>(calloc(1, sizeof(RAID_LIST)));
    if (node == nullptr) {
        TARV_LOG(LOG_DEBUG, "Failed to allocate, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The list owns pInfo from here; after an earlier failure it is still the caller's.
    node->pInfo = pInfo;
    if (*ppHead == nullptr) {
        *ppHead = node;
    } else {
        node->next = (*ppHead)->next;
        (*ppHead)->next = node;
    }
    return 0;
}

int TARVRaidListFree(RAID_LIST *pHead)
{
    if (pHead == nullptr)
        return 0;
    // The count lives in the head. From 3, calls return 2 and then 1, and the next one frees the
    // nodes and returns 0. A count of 0, as calloc leaves it, means a single holder.
    if (pHead->refCount >= 2)
        return --pHead->refCount;
    while (pHead != nullptr) {
        RAID_LIST *next = pHead->next;
        TARVRaidInfoFree(pHead->pInfo);
        free(pHead);
        pHead = next;
    }
    return 0;
}
