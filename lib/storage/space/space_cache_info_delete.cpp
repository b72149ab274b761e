/*
 * Removes the cache mode and cache UUID recorded for a space. A space whose device is its own pool
 * path has them in the block on its disks, which is read, changed and written back; a space inside
 * a pool has them as two entries of the pool's metadata, named after its LV.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/log.h"
#include "tarv/space.h"

namespace {

constexpr int kCachedTypes = SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI_LUN | SPACE_TYPE_SSD_CACHE;

int ForgetInBlocks(const SPACE_INFO *space)
{
    std::unique_ptr<TARV_BLOCK, void (*)(TARV_BLOCK *)> block(TARVSpaceBlockAlloc(), TARVSpaceBlockFree);
    if (block == nullptr) {
        TARV_LOG(LOG_ERR, "Fail to allocate space block. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // Only 1 means a block was read; writing back after 0 would put an unfilled block on the
    // disks.
    if (TARVSpaceBlockGet(space, block.get()) != 1) {
        TARV_LOG(LOG_ERR, "Fail to get tarvblock of space [%s]", space->szDevPath);
        return -1;
    }
    block->cacheMode = TARV_BLOCK_CACHE_NONE;
    block->szCacheUUID[0] = '\0';
    if (TARVSpaceBlockSet(space, block.get()) != 0) {
        TARV_LOG(LOG_ERR, "Fail to set tarvblock of space [%s]", space->szDevPath);
        return -1;
    }
    return 0;
}

// The LV name of "/dev/vg<N>/<LV>", whole; a name that would be cut is refused, since
// its entries would be another LV's.
bool LVName(const char *device, std::string *name)
{
    int number = 0;
    int end = 0;
    // %n is stored once the slash has matched and is not counted in the result, so "/dev/vg1"
    // returns 1 with end still 0. For "/dev/vg1/volume_1" end is 9 and the name is volume_1.
    if (sscanf(device, "/dev/vg%d/%n", &number, &end) != 1 || end == 0)
        return false;
    const char *lv = device + end;
    const size_t len = strlen(lv);
    if (len == 0 || len > 63 || strchr(lv, '/') != nullptr)
        return false;
    name->assign(lv, len);
    return true;
}

int ForgetInPool(const SPACE_INFO *space)
{
    if (space->pVG == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string lv;
    if (!LVName(space->szDevPath, &lv)) {
        TARV_LOG(LOG_ERR, "Fail to parse lv name from [%s]", space->szDevPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
        return -1;
    }
    for (const char *form : {"%s_cache_mode", "%s_cache_uuid"}) {
        char key[64];
        const int n = snprintf(key, sizeof(key), form, lv.c_str());
        // Both suffixes have 11 characters, so a name of more than 52 is refused at the first
        // form, before anything is deleted.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(key)) {
            TARV_LOG(LOG_ERR, "Fail to parse lv name from [%s]", space->szDevPath);
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            return -1;
        }
        // If the second delete fails, the first entry is already gone.
        if (TARVSpacePoolMetaDelete(space->pVG->szPath, key) != 0) {
            TARV_LOG(LOG_ERR, "Fail to delete space meta [%s] of [%s]. " TLIBC_ERR_FMT, key, space->pVG->szPath,
                     TLIBC_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}

}  // namespace

int TARVSpaceCacheInfoDelete(const SPACE_INFO *space)
{
    if (space == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Types are tested as bits; a type outside the mask has nothing to forget and counts as
    // success.
    if ((space->spaceType & kCachedTypes) == 0)
        return 0;
    return tarv::OrOutOfMemory(-1, [&] {
        if (strcmp(space->szDevPath, space->szPoolPath) == 0)
            return ForgetInBlocks(space);
        return ForgetInPool(space);
    });
}
