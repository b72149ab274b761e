// The FCACHE row: an SSD cache over a space, managed by the closed flash-cache library.
// Each operation resolves the library's functions one at a time and closes the library at
// its end, on every path.
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/flashcache.h"
#include "tarv/list.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv/space_ssd_cache.h"
#include "tarv/virtual_space_implement.h"

namespace {

// Cache limits are kept in KB: a configured 20 GB becomes 20 * 1048576 = 20971520.
constexpr uint64_t kKBPerGB = 1048576;

// The library of one operation, closed when the operation ends.
class Library {
public:
    // Spelled out because declaring the copy constructor below suppresses the implicit default
    // one.
    Library() = default;
    // Two copies would close the same handle twice.
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;
    // Functions obtained from Get must not be called after this, so an object that still needs one
    // has to be destroyed earlier.
    ~Library() { SpaceLibClose(handle_); }

    // With withRecord the line of a function the library lacks ends with the error record.
    template <typename Fn>
    Fn Get(const char *name, bool withRecord = false)
    {
        // The cast is unchecked: Fn must match the signature the library exports under this name,
        // or the call through it is undefined.
        Fn fn = reinterpret_cast<Fn>(SpaceLibSymbolGet(&handle_, FLASHCACHE_LIB_PATH, name));
        if (fn == nullptr && withRecord)
            TARV_LOG(LOG_ERR, "Failed to dlopen [%s] of [%s]. [0x%04X %s:%d]", name, FLASHCACHE_LIB_PATH,
                     TLIBC_ERR_ARGS);
        else if (fn == nullptr)
            TARV_LOG(LOG_ERR, "Failed to dlopen [%s] of [%s]", name, FLASHCACHE_LIB_PATH);
        return fn;
    }

private:
    void *handle_ = nullptr;
};

// Statistics of a cache, freed through the library when they go.
struct Stats {
    // The Library must be declared before the Stats. Locals are destroyed in reverse order, so the
    // statistics are then freed while the library is still open.
    Library &lib;
    FLASHCACHE_STAT *p = nullptr;
    ~Stats()
    {
        if (p == nullptr)
            return;
        // Within this statement free is the library's function and hides the C one. If the library
        // lacks it, the statistics are left as they are.
        if (auto free = lib.Get<TARVFlashCacheStatFreeFn>("TARVFlashCacheStatFree"); free != nullptr)
            free(&p);
    }
};

// Only the pointer is stored, so refPath must outlive the search.
FLASHCACHE_SEARCH_REF ByRef(const char *refPath) { return {FLASHCACHE_SEARCH_REF_PATH, 0, 0, nullptr, refPath}; }

// Replaces a text word the configuration owns.
bool ReplaceText(char **word, const char *text)
{
    // Copied before the old word is freed: a failed copy leaves the configuration unchanged, and
    // text may even be the old word itself.
    char *copy = strdup(text);
    if (copy == nullptr)
        return false;
    free(*word);
    *word = copy;
    return true;
}

// The answer is in *gb, where 0 means no configured limit; the return value is 0 in each case. A
// missing key or a text without leading digits gives 0, while "12abc" gives 12.
int MaxCacheGB(uint64_t *gb)
{
    char value[32] = "";
    *gb = 0;
    if (TLIBCFileGetKeyValue(TLIB_INFO_DEFAULTS_CONF, "max_cache_gb", value, sizeof(value), 0) <= 0)
        return 0;
    char *end = nullptr;
    const unsigned long long v = strtoull(value, &end, 10);
    if (end != value)
        *gb = v;
    return 0;
}

bool CreateCache(Library &lib, const char *ssdDev, const char *underDev, const FLASHCACHE_CONF *conf, char *outDev)
{
    // 0 covers both a size that could not be read and a cache that has no usable room. Either way
    // the create stops before the library is opened.
    const uint64_t max = FlashCache_MaxSizeGet(ssdDev, conf->szCachedDev);
    if (max == 0) {
        TARV_LOG(LOG_ERR, "Failed to get max cache size");
        return false;
    }
    auto create = lib.Get<TARVFlashCacheCreateFn>("TARVFlashCacheCreate");
    if (create == nullptr)
        return false;
    // max goes in as KB, the unit FlashCache_MaxSizeGet returns.
    FLASHCACHE_CREATE_REQ req{ssdDev, underDev, 0, max, {conf->state, conf->createArgs[0], conf->createArgs[1],
                                                          conf->createArgs[2]}};
    char dev[VSPACE_DEV_LEN] = "";
    if (create(&req, dev, sizeof(dev)) < 0)
        return false;
    // Ends the text whatever the library wrote, so the %s below cannot read past dev.
    dev[sizeof(dev) - 1] = '\0';
    // outDev must have room for VSPACE_DEV_LEN bytes, as its size is not passed in. It is written
    // only on success.
    snprintf(outDev, VSPACE_DEV_LEN, "%s", dev);
    return true;
}

// "%u-%u" of each member disk's position, joined by ",".
bool DiskLocations(const RAID_INFO *raid, std::string *out)
{
    tarv::ListOwner list(TLIBCSzListAlloc(512));
    if (list.p == nullptr) {
        TARV_LOG(LOG_ERR, "Fail to allocate list");
        return false;
    }
    // Two members at unit 0, positions 1 and 2, give "0-1,0-2". A single member that cannot be
    // resolved fails the whole list, so a partial one is never stored.
    for (const RAID_DISK_LIST *m = raid->pMembers; m != nullptr; m = m->next) {
        char disk[128] = "";
        // A member such as /dev/sda3 is a partition, while the position belongs to the disk, here
        // /dev/sda.
        if (TARVDiskPartitionNumRemove(m->szPath, disk, sizeof(disk)) != 0) {
            TARV_LOG(LOG_ERR, "Fail to remove partition number of [%s]. [0x%04X %s:%d]", m->szPath, TLIBC_ERR_ARGS);
            return false;
        }
        DISK_LOCATION loc{};
        if (TARVDiskPathParse(disk, &loc) != 0) {
            TARV_LOG(LOG_ERR, "Failed to get disk info. [0x%04X %s:%d]", TLIBC_ERR_ARGS);
            return false;
        }
        int unit = 0;
        int position = 0;
        if (TARVDiskGetCnridxShift(&loc, disk, &unit, &position) != 0) {
            TARV_LOG(LOG_ERR, "Failed to get the disk location. [0x%04X %s:%d]", TLIBC_ERR_ARGS);
            return false;
        }
        char pair[32];
        snprintf(pair, sizeof(pair), "%u-%u", static_cast<unsigned>(unit), static_cast<unsigned>(position));
        if (TLIBCSzListPush(list.addr(), pair) < 0) {
            TARV_LOG(LOG_ERR, "Fail to allocate list");
            return false;
        }
    }
    int cb = 4096;
    tarv::MallocPtr<char> joined(static_cast<char *>(calloc(1, static_cast<size_t>(cb))));
    if (joined == nullptr) {
        TARV_LOG(LOG_ERR, "Fail to allocate memory");
        return false;
    }
    // The buffer and its size both go in by address, so the join can replace them; joined is
    // therefore tested again afterwards.
    const int rc = TLIBCSzListJoin(list.p, ",", tarv::Addr(joined), &cb);
    if (rc < 0 || joined == nullptr) {
        TARV_LOG(LOG_ERR, "Fail to join new disk list. [0x%04X %s:%d]", TLIBC_ERR_ARGS);
        return false;
    }
    *out = joined.get();
    return true;
}

// The SSD-cache space whose UUID is the configuration's.
SPACE_INFO *SsdSpaceOf(SPACE_INFO *caches, const char *uuid)
{
    // The result points into caches and lives only as long as that list. A null UUID on either
    // side is no match, so a configuration without one finds nothing.
    for (SPACE_INFO *s = caches; s != nullptr; s = s->next) {
        char *u = TARVSpaceUUIDGet(s);
        const bool same = u != nullptr && uuid != nullptr && strcmp(u, uuid) == 0;
        free(u);
        if (same)
            return s;
    }
    return nullptr;
}

// The SSD disks' blocks now name the cached space by its new UUID.
void SsdBlockMove(SPACE_INFO *space, const char *newUuid)
{
    // Failures here are logged and end the step without a result, so FlashCache_Change carries on
    // regardless. The SSD space is found through the paths the space carries at this moment.
    SSD_CACHE_INFO_REQ req{};
    req.key.szRefPath = space->szRefPath;
    req.key.szDevPath = space->szDevPath;
    // Starts out empty, as TARVSpaceSSDCacheInfoGet refuses a list pointer that is not null.
    tarv::SpaceListOwner ssd;
    const int rc = TARVSpaceSSDCacheInfoGet(&req, tarv::Addr(ssd));
    if (rc != 0 || ssd == nullptr) {
        TARV_LOG(LOG_ERR, "failed to get SSD Space by space path [%s]", space->szDevPath);
        return;
    }
    tarv::SpaceBlockOwner block(TARVSpaceBlockAlloc());
    if (block == nullptr)
        TARV_LOG(LOG_ERR, "failed to alloc SSD tarvblock for space path [%s]", ssd->szDevPath);
    else if (TARVSpaceBlockGet(ssd.get(), block.get()) != 1)
        TARV_LOG(LOG_ERR, "failed to get SSD tarvblock of SSD space path [%s]", ssd->szDevPath);
    else {
        // The block was read first so that only this field changes and the others go back as they
        // were.
        snprintf(block->szSpacePath, sizeof(block->szSpacePath), "%s", newUuid);
        if (TARVSpaceBlockSet(ssd.get(), block.get()) != 0)
            TARV_LOG(LOG_ERR, "failed to set SSD tarvblock of SSD space path [%s]", ssd->szDevPath);
    }
}

}  // namespace

// Returns the largest cache size in KB: the smallest of the configured maximum, the cached device,
// the SSD and the evaluated size. With 100, 50, 20 and 15 GB these are 104857600, 52428800,
// 20971520 and 15728640 KB, and the last one is returned. 0 means that no cache can be made.
uint64_t FlashCache_MaxSizeGet(const char *cacheDev, const char *cachedDev)
{
    uint64_t ssdBytes = 0;
    uint64_t cachedBytes = 0;
    // Both sizes are needed, so one null or unreadable device is enough to return 0.
    for (auto [dev, bytes] : {std::pair{cacheDev, &ssdBytes}, std::pair{cachedDev, &cachedBytes}}) {
        if (dev == nullptr || TARVSpaceDeviceSizeGet(dev, bytes) != 0) {
            TARV_LOG(LOG_ERR, "Failed to get size of [%s] [0x%04X %s:%d]", dev != nullptr ? dev : "", TLIBC_ERR_ARGS);
            return 0;
        }
    }
    uint64_t gb = 0;
    MaxCacheGB(&gb);
    uint64_t limit = gb * kKBPerGB;
    // 0 stands for no limit so far: without max_cache_gb the size of the cached device becomes the
    // first one.
    if (limit == 0 || limit > cachedBytes / 1024)
        limit = cachedBytes / 1024;
    if (limit == 0 || limit > ssdBytes / 1024)
        limit = ssdBytes / 1024;
    uint64_t bytes = 0;
    int usable = 0;
    // A failed evaluation is not fatal; the limit from the devices and the configuration then
    // stands. A successful one that reports nothing usable overrides that limit with 0.
    if (TARVSpaceSSDCacheSizeEvaluate(&bytes, &usable) != 0) {
        TARV_LOG(LOG_ERR, "Fail to evaluate cache size");
        return limit;
    }
    if (usable == 0)
        return 0;
    // Compared in bytes and stored in KB, rounded down: against a limit of 20 KB, 10000 bytes are
    // less than 20480 and give 9.
    if (bytes < limit * 1024)
        limit = bytes / 1024;
    return limit;
}

int FlashCache_Create(VSPACE_LOAD_INPUT *in, char *outDev)
{
    if (in == nullptr || in->pSpace == nullptr || outDev == nullptr || in->szUnderDev == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto *conf = static_cast<FLASHCACHE_CONF *>(in->pConf);
    // No configuration means there is nothing to create: the call succeeds and outDev keeps what
    // the caller put there.
    if (conf == nullptr) {
        TARV_LOG(LOG_DEBUG, "No configuration specified [%s]", "FlashCache_Create");
        return 0;
    }
    Library lib;
    char dev[VSPACE_DEV_LEN] = "";
    if (!CreateCache(lib, conf->szSSDDev, in->szUnderDev, conf, dev))
        return -1;
    // The configuration is stored only once the cache exists, so a failed create records nothing.
    auto set = lib.Get<TARVFlashCacheConfigSetFn>("TARVFlashCacheConfigSet");
    if (set == nullptr || set(conf) < 0) {
        TARV_LOG(LOG_ERR, "failed to remove cache config %s", conf->szCachedDev != nullptr ? conf->szCachedDev : "");
        return -1;
    }
    // Written only after both steps, so a failed call leaves outDev alone.
    snprintf(outDev, VSPACE_DEV_LEN, "%s", dev);
    return 0;
}

// Brings the cache back on szUnderDev. The SSD space is found by its UUID, its RAID supplies the
// health and the disk positions, and both are stored in the configuration before the cache is
// loaded or created. The caller's pConf is edited in place, also when the load fails later on.
int FlashCache_Load(VSPACE_LOAD_INPUT *in, char *outDev)
{
    if (in == nullptr || in->szUnderDev == nullptr || in->pConf == nullptr || outDev == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    auto *conf = static_cast<FLASHCACHE_CONF *>(in->pConf);
    return tarv::OrOutOfMemory(-1, [&] {
        tarv::SpaceListOwner caches;
        const int count = TARVSpaceInfoEnumAll(SPACE_TYPE_SSD_CACHE, tarv::Addr(caches));
        if (count <= 0 || caches == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_FAIL);
            TARV_LOG(LOG_ERR, "No SSD Cache found, [0x%04X %s:%d]", TLIBC_ERR_ARGS);
            return -1;
        }
        // Points into caches, so that list has to live until the cache is loaded or created.
        SPACE_INFO *ssd = SsdSpaceOf(caches.get(), conf->szUUID);
        if (ssd == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_FAIL);
            TARV_LOG(LOG_ERR, "No SSD Cache space found, UUID: %s[0x%04X %s:%d]",
                     conf->szUUID != nullptr ? conf->szUUID : "", TLIBC_ERR_ARGS);
            return -1;
        }
        // With a RAID list the first RAID is queried, since the space's own device may sit on top
        // of it. Without one the device path itself is looked up as the RAID.
        const char *mdPath = ssd->pRaidList != nullptr && ssd->pRaidList->pInfo != nullptr
                                 ? ssd->pRaidList->pInfo->szPath
                                 : ssd->szDevPath;
        tarv::RaidInfoOwner raid;
        const int found = TARVRaidInfoGet(mdPath, tarv::Addr(raid));
        if (found < 0) {
            TARV_LOG(LOG_ERR, "Fail to find RAID info of [%s]. [0x%04X %s:%d]", mdPath, TLIBC_ERR_ARGS);
            return -1;
        }
        if (found == 0 || raid == nullptr) {
            TARV_LOG(LOG_ERR, "RAID info of [%s] not found", mdPath);
            return -1;
        }
        const bool crashed = (raid->status & RAID_STATUS_CRASHED) != 0;
        conf->isRaidNotCrashed = crashed ? 0 : 1;
        std::string locations;
        // The configuration gets its own copy, never a pointer into locations, which ends with
        // this block.
        if (!DiskLocations(raid.get(), &locations) || !ReplaceText(&conf->szDiskLocations, locations.c_str()))
            return -1;
        Library lib;
        auto configSet = lib.Get<TARVFlashCacheConfigSetFn>("TARVFlashCacheConfigSet", true);
        if (configSet == nullptr)
            return -1;
        if (configSet(conf) < 0) {
            TARV_LOG(LOG_ERR, "Fail to set cache config of [%s]", conf->szCachedDev != nullptr ? conf->szCachedDev : "");
            return -1;
        }
        // Tested only after the configuration is stored, so the crash is on record with
        // isRaidNotCrashed 0 although loading is refused.
        if (crashed) {
            TARV_LOG(LOG_ERR, "SSD cache crashed, skip loading");
            return -1;
        }
        char dev[VSPACE_DEV_LEN] = "";
        // State 1 loads the cache from the SSD device the configuration names. Another state
        // creates one on the device of the SSD space just found by UUID.
        if (conf->state == 1) {
            auto load = lib.Get<TARVFlashCacheLoadFn>("TARVFlashCacheLoad");
            if (load == nullptr || load(conf->szSSDDev, in->szUnderDev, dev, sizeof(dev)) < 0) {
                TARV_LOG(LOG_ERR, "Fail to load SSD cache");
                return -1;
            }
            dev[sizeof(dev) - 1] = '\0';
        } else if (!CreateCache(lib, ssd->szDevPath, in->szUnderDev, conf, dev)) {
            return -1;
        }
        snprintf(outDev, VSPACE_DEV_LEN, "%s", dev);
        return 0;
    });
}

// Takes the cache down for good: statistics, unload, destroy if the statistics ask for it, removal
// of the SSD space, and the configuration last. Each failing step returns at once, so a delete
// that stops halfway still has its configuration.
int FlashCache_Delete(VSPACE_DELETE_INPUT *in)
{
    if (in == nullptr || in->szLayerDev == nullptr || in->pSpace == nullptr || in->szUnderDev == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    Library lib;
    auto statGet = lib.Get<TARVFlashCacheStatGetFn>("TARVFlashCacheStatGet");
    if (statGet == nullptr)
        return -1;
    const FLASHCACHE_QUERY query{FLASHCACHE_QUERY_STAT, 0, 0, in->szLayerDev};
    Stats stats{lib};
    const int found = statGet(&query, &stats.p);
    if (found <= 0 || stats.p == nullptr) {
        TARV_LOG(LOG_ERR, "failed to get statistic of flashcache [%s], ret=%d [0x%04X %s:%d]", in->szLayerDev, found,
                 TLIBC_ERR_ARGS);
        return -1;
    }
    // Points into the statistics, which must stay alive until the SSD space has been deleted.
    const char *cache = stats.p->szSSDDev != nullptr ? stats.p->szSSDDev : "";
    const bool destroy = stats.p->blDestroy == 1;
    // This has to happen while the cache is still loaded. With fast_remove at 0 flashcache writes
    // dirty blocks back on removal, and the copy on the SSD is destroyed further down.
    if (destroy) {
        auto sysctls = lib.Get<TARVFlashCacheDoSysctlsFn>("TARVFlashCacheDoSysctls");
        if (sysctls == nullptr || sysctls(FLASHCACHE_SYSCTL_FAST_REMOVE, 0, cache, in->szUnderDev) < 0) {
            TARV_LOG(LOG_ERR, "failed to set fast_remove to 0 of cache [%s]. [0x%04X %s:%d]", cache, TLIBC_ERR_ARGS);
            return -1;
        }
    }
    auto unload = lib.Get<TARVFlashCacheUnloadFn>("TARVFlashCacheUnload");
    if (unload == nullptr || unload(in->szLayerDev) < 0) {
        TARV_LOG(LOG_ERR, "failed to unload cache [%s]. [0x%04X %s:%d]", in->szLayerDev, TLIBC_ERR_ARGS);
        return -1;
    }
    // Comes after the unload, because the loaded cache is still using the SSD until then.
    if (destroy) {
        auto destroyFn = lib.Get<TARVFlashCacheDestroyFn>("TARVFlashCacheDestroy");
        if (destroyFn == nullptr || destroyFn(cache) < 0) {
            TARV_LOG(LOG_ERR, "failed to destory cache [%s]. [0x%04X %s:%d]", cache, TLIBC_ERR_ARGS);
            return -1;
        }
    }
    if (TARVSpaceSSDCacheDelete(cache) < 0) {
        TARV_LOG(LOG_ERR, "Fail to delete SSD cache space. [0x%04X %s:%d]", TLIBC_ERR_ARGS);
        return -1;
    }
    const FLASHCACHE_SEARCH_REF byRef = ByRef(in->pSpace->szRefPath);
    auto del = lib.Get<TARVFlashCacheConfigDeleteFn>("TARVFlashCacheConfigDelete");
    if (del == nullptr || del(&byRef) < 0) {
        TARV_LOG(LOG_ERR, "failed to remove cache config of %s", in->pSpace->szRefPath);
        return -1;
    }
    return 0;
}

// Takes only the cache device down. The SSD space and the configuration stay, which is what
// FlashCache_Load needs to bring the cache back; FlashCache_Delete removes them as well.
int FlashCache_Unload(VSPACE_UNLOAD_INPUT *in)
{
    if (in == nullptr || in->szLayerDev == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    Library lib;
    auto unload = lib.Get<TARVFlashCacheUnloadFn>("TARVFlashCacheUnload");
    if (unload == nullptr || unload(in->szLayerDev) < 0) {
        TARV_LOG(LOG_ERR, "failed to unload flashcache %s [0x%04X %s:%d]", in->szLayerDev, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// Edits the configuration of this space for a new reference path, a new RAID UUID or both. It is
// found by the old path, changed in memory and saved, and only then is the entry under the old
// UUID removed. A space without a cache configuration is a success with nothing done.
int FlashCache_Change(VSPACE_CHANGE_INPUT *in)
{
    if (in == nullptr || in->pSpace == nullptr || in->flags == 0) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    // Other kinds of change do not concern the cache and count as done.
    if ((in->flags & (VSPACE_CHANGE_REFERENCE | VSPACE_CHANGE_RAID_UUID)) == 0)
        return 0;
    SPACE_INFO *space = in->pSpace;
    // Declared before owner below, so the list is released while the library is still open.
    Library lib;
    auto get = lib.Get<TARVFlashCacheConfigGetFn>("TARVFlashCacheConfigGet");
    auto search = lib.Get<TARVFlashCacheConfSearchFn>("TARVFlashCacheConfSearch");
    auto release = lib.Get<TARVFlashCacheConfigFreeFn>("TARVFlashCacheConfigFree");
    FLASHCACHE_CONF *list = nullptr;
    // The function that frees the list is checked before get runs, so no list is fetched that
    // could not be released.
    if (get == nullptr || search == nullptr || release == nullptr || get(nullptr, &list) < 0) {
        TARV_LOG(LOG_ERR, "Failed to get cache config");
        return -1;
    }
    // The list is the library's own, freed by the function it hands out.
    std::unique_ptr<FLASHCACHE_CONF, TARVFlashCacheConfigFreeFn> owner(list, release);
    // A change that lacks what its flags name is refused, whether the space has a
    // configuration or not.
    if ((in->flags & VSPACE_CHANGE_REFERENCE) != 0 && in->szNewReference == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters, please provide szNewReferencePath");
        return -1;
    }
    if ((in->flags & VSPACE_CHANGE_RAID_UUID) != 0 && (in->szOldUUID == nullptr || in->szNewUUID == nullptr)) {
        TARV_LOG(LOG_ERR, "bad parameters, please provide RAID UUID (old: %s, new: %s)",
                 in->szOldUUID != nullptr ? in->szOldUUID : "", in->szNewUUID != nullptr ? in->szNewUUID : "");
        return -1;
    }
    // The configuration of this space, found by its reference path, which is still the
    // old one: another space's configuration is never edited.
    const FLASHCACHE_SEARCH_REF byRef = ByRef(space->szRefPath);
    FLASHCACHE_CONF *conf = nullptr;
    // conf is edited where it stands in the list, so the list must stay alive until set has saved
    // it.
    if (list == nullptr || search(&byRef, list, &conf) != 1 || conf == nullptr)
        return 0;
    if ((in->flags & VSPACE_CHANGE_REFERENCE) != 0 && !ReplaceText(&conf->szRefPath, in->szNewReference))
        return -1;
    // Stays false when the configuration already carries the new UUID. If old and new are both
    // "A", deleting by the old UUID would remove the entry just saved.
    bool moved = false;
    if ((in->flags & VSPACE_CHANGE_RAID_UUID) != 0) {
        // Done even if the configuration already has the new UUID, so a repeated request writes
        // the SSD block again.
        SsdBlockMove(space, in->szNewUUID);
        if (conf->szRaidUUID == nullptr || strcmp(conf->szRaidUUID, in->szNewUUID) != 0) {
            if (!ReplaceText(&conf->szRaidUUID, in->szNewUUID))
                return -1;
            moved = true;
        }
    }
    auto set = lib.Get<TARVFlashCacheConfigSetFn>("TARVFlashCacheConfigSet");
    if (set == nullptr || set(conf) < 0) {
        TARV_LOG(LOG_ERR, "failed to remove cache config %s", conf->szCachedDev != nullptr ? conf->szCachedDev : "");
        return -1;
    }
    // Comes after the save, so a failed save leaves the old entry in place. If this delete fails,
    // it is logged and the change still counts as done.
    if (moved) {
        const FLASHCACHE_SEARCH_UUID byUuid{FLASHCACHE_SEARCH_RAID_UUID, 0, 0, in->szOldUUID, nullptr};
        auto del = lib.Get<TARVFlashCacheConfigDeleteFn>("TARVFlashCacheConfigDelete");
        if (del == nullptr || del(&byUuid) < 0)
            TARV_LOG(LOG_ERR, "failed to remove cache config by space UUID [%s]", in->szOldUUID);
    }
    return 0;
}

// Reports a cache that answers with 0 and *alive set to 1. Otherwise the result is -1 and *alive
// is untouched, also when the library simply finds no cache. alive may be null.
int FlashCache_StatGet(VSPACE_UNLOAD_INPUT *in, int *alive)
{
    if (in == nullptr || in->pSpace == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    Library lib;
    auto stat = lib.Get<TARVFlashCacheStatGetFn>("TARVFlashCacheStatGet");
    if (stat == nullptr)
        return -1;
    // The query goes by the device path of the space; the szLayerDev of the input is not read.
    const FLASHCACHE_QUERY query{FLASHCACHE_QUERY_STAT, 0, 0, in->pSpace->szDevPath};
    Stats stats{lib};
    const int r = stat(&query, &stats.p);
    if (r < 0) {
        TARV_LOG(LOG_ERR, "failed to get statistic of flashcache %s", in->pSpace->szDevPath);
        return -1;
    }
    if (r == 0) {
        TARV_LOG(LOG_ERR, "no flashcache found for space [%s]", in->pSpace->szDevPath);
        return -1;
    }
    if (alive != nullptr)
        *alive = 1;
    return 0;
}

// Nothing to prepare, as each operation opens the library for itself.
int FlashCache_Init(int) { return 0; }

// Answers 1 or 0, with bad input counting as 0. Only volumes and iSCSI LUNs qualify. blCreating is
// tested before the action: a volume without a configuration gets 1 while being created, but 0 for
// a load.
int FlashCache_IsSupportSpace(VSPACE_SUPPORT_INPUT *in)
{
    if (in == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    if (in->spaceType != SPACE_TYPE_VOLUME && in->spaceType != SPACE_TYPE_ISCSI_LUN)
        return 0;
    if (in->blCreating != 0)
        return 1;
    // The listed actions work from an existing configuration. The create case is reached only when
    // blCreating is 0.
    switch (in->action) {
    case VSPACE_ACTION_CREATE:
    case VSPACE_ACTION_LOAD:
    case 4: return in->pConf != nullptr ? 1 : 0;
    default: return 1;
    }
}

// Anything other than 1, an error value included, counts as disabled.
int FlashCache_IsEnabled(void) { return TLIBCConfDefaultIsYes("support_ssd_cache") == 1 ? 1 : 0; }

// Returns 1 with *conf set to the match, which stays part of pConfList and is not freed on its
// own. Errors return 0 rather than -1, because LayerAllows takes any nonzero result for a match.
// *conf is written only on a match.
int FlashCache_ConfSearch(VSPACE_CONF_SEARCH_INPUT *in, void **conf)
{
    if (in == nullptr || in->pSpace == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    if (in->pConfList == nullptr || conf == nullptr)
        return 0;
    Library lib;
    auto search = lib.Get<TARVFlashCacheConfSearchFn>("TARVFlashCacheConfSearch");
    if (search == nullptr)
        return 0;
    const FLASHCACHE_SEARCH_REF byRef = ByRef(in->pSpace->szRefPath);
    FLASHCACHE_CONF *found = nullptr;
    if (search(&byRef, static_cast<FLASHCACHE_CONF *>(in->pConfList), &found) != 1)
        return 0;
    *conf = found;
    return 1;
}

// The list outlives the library handle opened here, and FlashCache_ConfFree opens the library
// again to release it. Null can mean a failure or an empty list.
void *FlashCache_ConfGet(void)
{
    Library lib;
    auto get = lib.Get<TARVFlashCacheConfigGetFn>("TARVFlashCacheConfigGet");
    FLASHCACHE_CONF *list = nullptr;
    if (get == nullptr || get(nullptr, &list) < 0) {
        TARV_LOG(LOG_ERR, "Failed to get cache config");
        return nullptr;
    }
    return list;
}

int FlashCache_ConfFree(void *confList)
{
    // Accepts the null that FlashCache_ConfGet may return, without opening the library.
    if (confList == nullptr)
        return 0;
    Library lib;
    auto release = lib.Get<TARVFlashCacheConfigFreeFn>("TARVFlashCacheConfigFree");
    // The list can be released only by the library's own function; -1 means it has not been freed.
    if (release == nullptr)
        return -1;
    release(static_cast<FLASHCACHE_CONF *>(confList));
    return 0;
}

int FlashCache_Spare(void) { return 1; }
