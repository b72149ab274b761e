/*
 * Reads an array's sync state through an open md device and sorts it into none, requested or
 * running.
 */
#include <syslog.h>

#include <cerrno>
#include <cstddef>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/platform.h"
#include "tarv/raid.h"

// Where 64-bit fields align to 8 bytes, an unpacked struct would take 24 bytes and fail here.
static_assert(sizeof(RAID_SYNC_STATUS) == 20 && offsetof(RAID_SYNC_STATUS, state) == 0 &&
                  offsetof(RAID_SYNC_STATUS, ullDone) == 4 && offsetof(RAID_SYNC_STATUS, ullTotal) == 12,
              "the sync status is five 32-bit words without padding");

int TARVRaidRebuildStatusGet(int fd, RAID_SYNC_STATUS *pSync)
{
    if (fd < 0 || pSync == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    unsigned long long words[3] = {0, 0, 0};
    if (TARVPlatformGet()->mdSyncStatus(fd, words) != 0) {
        if (errno == ENODEV) {
            TLIBC_ERR_SET(TLIB_ERR_NOT_RUNNING);
            return -1;
        }
        TARV_LOG(LOG_DEBUG, "Failed to ioctl for sync status, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    *pSync = RAID_SYNC_STATUS{};
    // The words are an active flag, the amount done and the total. {1, 0, 500} becomes requested
    // with total 500 and {1, 20, 500} becomes running; a first word of 0 leaves the struct zeroed.
    if (words[0] != 0) {
        pSync->ullDone = words[1];
        pSync->ullTotal = words[2];
        pSync->state = words[1] == 0 ? RAID_SYNC_REQUESTED : RAID_SYNC_RUNNING;
    }
    return 0;
}
