/*
 * Finds names that are not in use for volumes, arrays, pools, reuse ids and SSD caches. The entry
 * point picks a finder by kind; the finder takes one snapshot of what exists and hands a test on
 * it to a shared loop. That loop counts upwards, keeps the names the test does not claim and
 * appends them to the caller's list. Names are looked up, not reserved, so they hold only for the
 * moment of the snapshot.
 */
#include <glob.h>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/ebox.h"
#include "tarv/error.h"
#include "tarv/space.h"
#include "space/layer_hooks.h"
#include "tarv/list.h"

namespace {

using InUse = std::function<bool(const char *)>;

// The names are gathered first and appended together, so that a failure part way leaves
// the caller's list as it was.
int AppendFree(const char *form, int first, int count, size_t bufSize, const InUse &inUse, TLIBSZLIST **list)
{
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<std::string> found;
        std::vector<char> buf(bufSize);
        // Runs until enough names are found, passing over gaps: from 1 with a count of 2, and
        // "/volume1" and "/volume3" in use, it yields "/volume2" and "/volume4". A count of 0 or
        // less adds nothing and succeeds.
        for (int n = first; static_cast<int>(found.size()) < count; ++n) {
            const int len = snprintf(buf.data(), buf.size(), form, n);
            // A result as long as the buffer was cut short, and a shortened name could be a
            // different, existing one.
            if (len < 0 || static_cast<size_t>(len) >= buf.size())
                return -1;
            if (!inUse(buf.data()))
                found.emplace_back(buf.data());
        }
        // The length to return to on failure: with 3 entries before and a third push failing, the
        // list is popped from 5 back to 3.
        const int before = (*list)->nItem;
        for (const std::string &name : found) {
            if (TLIBCSzListPush(list, name.c_str()) < 0) {
                while ((*list)->nItem > before)
                    TLIBCSzListPop(*list);
                return -1;
            }
        }
        return 0;
    });
}

bool DeviceMapperMatches(const char *pattern)
{
    // Zeroed so that globfree has nothing to release if glob fails before filling it in.
    glob_t g{};
    const int rc = glob(pattern, GLOB_NOSORT, nullptr, &g);
    globfree(&g);
    // No match and a read error both give a non-zero code, so both count as "no match".
    return rc == 0;
}

int VolumePaths(int count, TLIBSZLIST **list)
{
    // Models without RAID that take expansion units keep "/volume1" for the unit's disk.
    const int first = (!TLIBCConfSupportRaid() && TARVEBoxIsSupport()) ? 2 : 1;
    SPACE_INFO *raw = nullptr;
    if (TARVSpaceInfoEnumAll(SPACE_TYPE_VOLUME, &raw) < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum volume info");
        return -1;
    }
    // Owns the snapshot until the search is over; the test below reads it for each candidate.
    tarv::SpaceListOwner spaces(raw);
    return AppendFree("/volume%d", first, count, 64, [&](const char *path) {
        SPACE_FILTER filter{};
        filter.szRefPath = path;
        return TARVSpaceInfoSearch(spaces.get(), &filter, nullptr) == 1;
    }, list);
}

int MdPaths(int count, TLIBSZLIST **list)
{
    tarv::ListOwner raids(TLIBCSzListAlloc(512));
    if (raids.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate list, errno=0x%X.\n", TLIBCErrGet());
        return -1;
    }
    if (TARVRaidPathEnum(raids.addr()) < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum RAID path");
        return -1;
    }
    SPACE_BUILDING *building = nullptr;
    if (TARVSpaceBuildFileGet(&building) < 0) {
        TARV_LOG(LOG_ERR, "failed to parse building space file");
        return -1;
    }
    // Keeps the chain alive while the test walks the raw pointer. With nothing announced the
    // pointer is null, the walk ends at once and the deleter is not run.
    std::unique_ptr<SPACE_BUILDING, void (*)(SPACE_BUILDING *)> owner(building, TARVSpaceBuildFileObjectFree);
    const pid_t self = getpid();
    // Counting starts at 2, so "/dev/md0" and "/dev/md1" are never offered. A name is taken if an
    // array has it or another process has announced it; both comparisons ignore case.
    return AppendFree("/dev/md%d", 2, count, 64, [&](const char *path) {
        if (TLIBCSzListCaseFind(raids.p, path) >= 0)
            return true;
        // What this process announces is the very array it is looking a name up for.
        for (const SPACE_BUILDING *b = building; b != nullptr; b = b->next)
            if (b->pid != self && strcasecmp(b->szPath, path) == 0)
                return true;
        return false;
    }, list);
}

int ReuseIds(int count, TLIBSZLIST **list)
{
    SPACE_META *raw = nullptr;
    if (TARVSpaceMetaEnum(nullptr, &raw) < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum space meta");
        return -1;
    }
    std::unique_ptr<SPACE_META, void (*)(SPACE_META *)> meta(raw, TARVSpaceMetaListFree);
    return AppendFree("reuse_%d", 1, count, 128, [&](const char *id) {
        SPACE_META_FILTER filter{};
        filter.szReuseSpaceId = id;
        return TARVSpaceMetaSearch(&filter, meta.get(), nullptr) == 1;
    }, list);
}

int SsdCacheNames(int count, TLIBSZLIST **list)
{
    std::vector<std::string> caches;
    if (tarv::space::SsdCacheNamesGet(&caches) < 0) {
        TARV_LOG(LOG_ERR, "Fail to enum virtual space conf. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // Unlike the array names, these are compared with case respected.
    return AppendFree("ssd_%d", 1, count, 64, [&](const char *name) {
        return std::find(caches.begin(), caches.end(), name) != caches.end();
    }, list);
}

}  // namespace

int SpacePathUnusedPoolGet(int firstNumber, int count, TLIBSZLIST **list)
{
    if (list == nullptr || *list == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Once for every candidate: each enumeration runs the LVM tools.
    SPACE_INFO *raw = nullptr;
    if (TARVSpaceInfoEnumAll(SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI_LUN | SPACE_TYPE_STORAGE_POOL, &raw) < 0) {
        // A path only the map knows (an inactive group) would be offered as free.
        TARV_LOG(LOG_ERR, "Failed to enum pool info");
        return -1;
    }
    tarv::SpaceListOwner spaces(raw);
    // A candidate must pass four tests: no device node, no mapper node, no space with it as device
    // path and no space with it as pool path.
    return AppendFree("/dev/vg%d", firstNumber, count, 64, [&](const char *path) {
        struct stat st {};
        if (stat(path, &st) == 0)
            return true;
        char pattern[64];
        // Skips the five characters of "/dev/", so "/dev/vg1" gives "/dev/mapper/vg1-*". The dash
        // before the star keeps "vg1" from matching the nodes of "vg10".
        const int len = snprintf(pattern, sizeof(pattern), "/dev/mapper/%s-*", path + sizeof("/dev/") - 1);
        if (len > 0 && static_cast<size_t>(len) < sizeof(pattern) && DeviceMapperMatches(pattern))
            return true;
        SPACE_FILTER byDev{};
        byDev.szDevPath = path;
        int rc = TARVSpaceInfoSearch(spaces.get(), &byDev, nullptr);
        if (rc < 0)
            TARV_LOG(LOG_ERR, "Failed to search specified space path: %s", path);
        if (rc == 1)
            return true;
        // Looks for spaces that name the path as their pool, which the device path search before
        // does not cover.
        SPACE_FILTER byPool{};
        byPool.szPoolPath = path;
        rc = TARVSpaceInfoSearch(spaces.get(), &byPool, nullptr);
        if (rc < 0)
            TARV_LOG(LOG_ERR, "Failed to search specified pool path: %s", path);
        return rc == 1;
    }, list);
}

int TARVSpacePathUnusedGet(int kind, int count, TLIBSZLIST **list)
{
    if (list == nullptr || *list == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (kind) {
    case SPACE_PATH_UNUSED_VOLUME:
    case SPACE_PATH_UNUSED_MD:
        // Returns early with success and an unchanged list, sparing the enumeration for a request
        // that asks for nothing.
        if (count < 1) {
            TARV_LOG(LOG_ERR, "Bad parameters, pathCount: %d", count);
            return 0;
        }
        return kind == SPACE_PATH_UNUSED_VOLUME ? VolumePaths(count, list) : MdPaths(count, list);
    case SPACE_PATH_UNUSED_VG:
        return SpacePathUnusedPoolGet(1, count, list);
    // Differs from the kind above in its start alone: the first name tried is "/dev/vg1000".
    case SPACE_PATH_UNUSED_VG_HIGH:
        return SpacePathUnusedPoolGet(1000, count, list);
    case SPACE_PATH_UNUSED_REUSE_ID:
        return ReuseIds(count, list);
    case SPACE_PATH_UNUSED_SSD:
        return SsdCacheNames(count, list);
    default:
        TARV_LOG(LOG_ERR, "Bad parameters: type=%d", kind);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
}

// The same 65,536 bytes for each space; the argument has no influence. The minimal disk size
// calculation adds it to member sizes.
uint64_t SpaceSSDCacheExtraSizeGet(const SPACE_INFO *space)
{
    (void)space;
    return 0x10000;
}
