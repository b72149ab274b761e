/*
 * Gets an array's UUID from the superblock of its first listed member. Returns 1 with the text in
 * szBuf, 0 when TARVRaidInfoGet returns 0, and -1 on failure.
 */
#include <syslog.h>

#include <cstdio>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/raid.h"

int TARVRaidUUIDGet(const char *szMdPath, char *szBuf, int cbBuf)
{
    if (szMdPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    RAID_INFO *info = nullptr;
    const int rc = TARVRaidInfoGet(szMdPath, &info);
    if (rc < 0) {
        TARV_LOG(LOG_ERR, "Failed to get RAID info [%s], ret = %d", szMdPath, rc);
        return -1;
    }
    if (rc == 0)
        return 0;
    // Stays -1 unless the copy succeeds; from here on each branch runs down to the single release
    // of info.
    int result = -1;
    RAID_SUPERBLOCK sb{};
    if (info->pMembers == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NO_MEMBER);
    } else {
        const int got = TARVRaidSuperblockGet(info->pMembers->szPath, &sb);
        // An empty listing, reported as 0, is a failure here too, since a listed member should
        // carry a superblock.
        if (got <= 0) {
            TARV_LOG(LOG_ERR, "Disk [%s] in RAID [%s] has no RAID superblock, ret=%d",
                     info->pMembers->szPath, szMdPath, got);
        } else {
            const int n = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", sb.szUUID);
            // The NUL needs room as well: a UUID of 35 characters takes a cbBuf of at least 36.
            if (n < 0 || n >= cbBuf)
                TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            else
                result = 1;
        }
    }
    TARVRaidInfoFree(info);
    return result;
}
