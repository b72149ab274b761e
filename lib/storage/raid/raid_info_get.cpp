/*
 * Collects one md array's level, sizes, members, sync state and status into a new RAID_INFO. The
 * number in the path leads to the sysfs entries, and the opened device answers the other queries.
 * The basic array data is fetched first because the member size and the status depend on it.
 * Returns 1 with a description the caller frees, 0 when the array is not running, and -1 with
 * nothing handed over.
 */
#include <syslog.h>

#include <memory>

#include "common/fd.h"
#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"
#include "tarv/platform.h"

namespace {

// At or above this array size the information's 32-bit per-member size cannot be
// trusted, and sysfs is read instead.
constexpr uint64_t kLargeArrayBytes = 0xFFFFFFFFull;

}  // namespace

int TARVRaidInfoGet(const char *szMdPath, RAID_INFO **ppInfo)
{
    if (szMdPath == nullptr || ppInfo == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int mdNo = 0;
    if (!tarv::raid::MdNumberParse(szMdPath, &mdNo)) {
        TARV_LOG(LOG_DEBUG, "invalide path %s, errno=%m", szMdPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
        return -1;
    }
    // Owned here until release() at the end, so an early return does not leak it.
    tarv::RaidInfoOwner info(TARVRaidInfoAlloc());
    if (!info) {
        TARV_LOG(LOG_DEBUG, "Failed to calloc, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    info->mdNo = mdNo;
    // Rebuilt from the number, so /dev/md007 is stored as /dev/md7.
    snprintf(info->szPath, sizeof(info->szPath), "/dev/md%d", mdNo);

    tarv::UniqueFd fd(TARVPlatformGet()->mdOpen(szMdPath));
    if (!fd) {
        TARV_LOG(LOG_DEBUG, "Failed to open %s, errno=%m", szMdPath);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }

    mdu_array_info_t array{};
    if (TARVRaidIoctlInfo(fd.get(), &array) != 0) {
        // A device that opens but has no running array is a normal answer, not an error.
        if (TLIBCErrGet() == TLIB_ERR_NOT_RUNNING)
            return 0;
        TARV_LOG(LOG_DEBUG, "Failed to ioctl for raid status, errno=0X%X",
                 TLIBCErrGet());
        return -1;
    }
    info->metaMajor = array.major_version;
    info->metaMinor = array.minor_version;
    info->level = tarv::raid::LevelFromMd(array.level);
    if (info->level == 0)
        TARV_LOG(LOG_DEBUG, "Not supported RAID level: %d", array.level);
    info->raidDisks = array.raid_disks;
    info->activeDisks = array.active_disks;
    info->spareDisks = array.spare_disks;

    if (TARVRaidIoctlSize(fd.get(), &info->ullSize) != 0) {
        TARV_LOG(LOG_DEBUG, "Failed to ioctl for raid size, errno=0X%X",
                 TLIBCErrGet());
        return -1;
    }

    // array.size is a signed KiB count; the cast to uint32_t keeps values from 2^31 up from being
    // sign-extended into huge 64-bit numbers.
    uint64_t memberKiB = static_cast<uint32_t>(array.size);
    // The sysfs figure is in 512-byte sectors: 2000 sectors halve to 1000 KiB, stored below as
    // 1024000 bytes. Metadata major 0 keeps the value from the array data.
    if (info->metaMajor != 0 && (info->ullSize >= kLargeArrayBytes || array.size == 0))
        memberKiB = RaidComponentSizeGet(fd.get()) / 2;
    // Members of these levels may differ in size, so no common size is reported.
    if (info->level == RAID_LEVEL_RAID0 || info->level == RAID_LEVEL_LINEAR)
        memberKiB = 0;
    info->ullMemberSize = memberKiB * 1024;

    if (TARVRaidDiskListGet(szMdPath, &info->pMembers) != 0) {
        TARV_LOG(LOG_DEBUG, "Failed to get disk list for /dev/md%d, errno=0X%X",
                 mdNo, TLIBCErrGet());
        return -1;
    }
    if (TARVRaidRebuildStatusGet(fd.get(), &info->sync) != 0) {
        TARV_LOG(LOG_DEBUG, "Failed to get sync status for /dev/md%d, errno=0X%X",
                 mdNo, TLIBCErrGet());
        return -1;
    }
    // Level 10 asks the driver for its status; the other levels derive it from the array data and
    // the member list.
    if (array.level == 10) {
        if (TARVRaidIoctlStatus(fd.get(), &info->status) != 0) {
            TARV_LOG(LOG_DEBUG, "Failed to get raid status for /dev/md%d, errno=0X%X",
                     mdNo, TLIBCErrGet());
            return -1;
        }
    } else if (TARVRaidDecideStatus(&array, info->pMembers, &info->status) != 0) {
        TARV_LOG(LOG_DEBUG, "Failed to decide raid status for /dev/md%d, errno=0X%X",
                 mdNo, TLIBCErrGet());
        return -1;
    }
    *ppInfo = info.release();
    return 1;
}
