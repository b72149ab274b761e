/*
 * Finds the first array that satisfies a filter of key, container or sync criterion. The list is
 * walked from the head and one passing test is enough, except that a path key that does not match
 * rejects the array at once. A disk key goes through TARVRaidDiskListSearch, so it matches on the
 * disk and not on the partition. The result points into the list, and a filter with nothing set
 * finds nothing.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/raid.h"

namespace {

// Criterion 0 wants an array at rest; 1 wants one syncing or about to, limited to RAID1, RAID5 and
// RAID6; other values find nothing. Levels are bit flags, so one mask covers the three.
bool SyncFound(const RAID_INFO &info, int criterion)
{
    if (criterion == 0)
        return info.sync.state == RAID_SYNC_NONE;
    if (criterion == 1)
        return (info.sync.state == RAID_SYNC_RUNNING || info.sync.state == RAID_SYNC_REQUESTED) &&
               (info.level & (RAID_LEVEL_RAID1 | RAID_LEVEL_RAID5 | RAID_LEVEL_RAID6)) != 0;
    return false;
}

}  // namespace

// An array matched by the key or by the container, or found by the sync criterion, ends
// the search; callers pass one criterion.
int TARVRaidListSearch(RAID_LIST *pHead, const RAID_LIST_FILTER *pFilter, RAID_INFO **ppFound)
{
    if (pFilter == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (RAID_LIST *node = pHead; node != nullptr; node = node->next) {
        RAID_INFO *info = node->pInfo;
        if (info == nullptr) {
            TARV_LOG(LOG_DEBUG, "RAID_INFO is NULL");
            continue;
        }
        bool matched = false;
        if (pFilter->szKey != nullptr) {
            if (pFilter->keyKind == RAID_FILTER_KEY_PATH) {
                if (strcmp(info->szPath, pFilter->szKey) != 0)
                    continue;
                matched = true;
            } else if (pFilter->keyKind == RAID_FILTER_KEY_DISK) {
                matched = TARVRaidDiskListSearch(info->pMembers, pFilter->szKey, nullptr) == 1;
            }
        }
        // An array without members lies in no container.
        if (pFilter->pContainer != nullptr && info->pMembers != nullptr) {
            DISK_LOCATION loc{};
            // Only the first member's container is compared, so an array spanning two containers
            // is found under one of them.
            if (TARVDiskPathParse(info->pMembers->szPath, &loc) != 0) {
                TARV_LOG(LOG_DEBUG, "Failed to parse disk path: %s",
                         info->pMembers->szPath);
                continue;
            }
            if (loc.container == *pFilter->pContainer)
                matched = true;
        }
        const bool found = pFilter->pSync != nullptr && SyncFound(*info, *pFilter->pSync);
        if (found || matched) {
            if (ppFound != nullptr)
                *ppFound = info;
            return 1;
        }
    }
    return 0;
}
