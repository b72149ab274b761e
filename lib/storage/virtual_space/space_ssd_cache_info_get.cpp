/*
 * Finds the SSD space behind a cache and returns it as a SPACE_INFO list. A request that gives
 * only an SSD device goes straight to the enumeration. One that names the cached space by
 * reference or device path is first resolved to its FCACHE layer device, whose statistics from the
 * flash-cache library name the SSD. The public function holds the library handle and the
 * statistics for the helpers and gives both up after the enumeration.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/flashcache.h"
#include "tarv/space_ssd_cache.h"

namespace {

// The library's function, or NULL after logging that it is missing.
template <typename Fn>
Fn Symbol(void **hLib, const char *name)
{
    // The handle is passed by address: the caller starts it at null, hands the same one to each
    // lookup and closes it once.
    Fn fn = reinterpret_cast<Fn>(SpaceLibSymbolGet(hLib, FLASHCACHE_LIB_PATH, name));
    if (fn == nullptr)
        TARV_LOG(LOG_ERR, "Failed to dlopen [%s] of [%s]", name, FLASHCACHE_LIB_PATH);
    return fn;
}

const char *Shown(const char *s) { return s != nullptr ? s : ""; }

// The SSD device under the FCACHE layer of the cached space, as the library names it.
int SsdDeviceOfCache(const VSPACE_LAYER_PATH_KEY &key, void **hLib, FLASHCACHE_STAT **stat, std::string *ssd)
{
    char cacheDev[128] = "";
    if (TARVVirtualSpaceLayerPathGet(VSPACE_LAYER_FCACHE, &key, cacheDev, sizeof(cacheDev)) != 0) {
        TARV_LOG(LOG_ERR, "failed to get layer path of [%s] or [%s]" TLIBC_ERR_FMT, Shown(key.szDevPath),
                 Shown(key.szRefPath), TLIBC_ERR_ARGS);
        return -1;
    }
    auto statGet = Symbol<TARVFlashCacheStatGetFn>(hLib, "TARVFlashCacheStatGet");
    if (statGet == nullptr)
        return -1;
    const FLASHCACHE_QUERY query{FLASHCACHE_QUERY_STAT, 0, 0, cacheDev};
    // The statistics stay with the caller even when this test fails, for instance on a record
    // without an SSD device, so the caller looks at *stat whatever the result.
    if (statGet(&query, stat) < 0 || *stat == nullptr || (*stat)->szSSDDev == nullptr) {
        TARV_LOG(LOG_ERR, "failed to get status of flashcache [%s]" TLIBC_ERR_FMT, cacheDev, TLIBC_ERR_ARGS);
        return -1;
    }
    *ssd = (*stat)->szSSDDev;
    return 0;
}

int SsdSpaces(const char *ssd, SPACE_INFO **list)
{
    SPACE_FILTER filter{};
    filter.szDevPath = ssd;
    const int count = TARVSpaceInfoEnum(&filter, list);
    // Finding no space is a failure too: 0 and negative counts both become -1.
    if (count <= 0) {
        TARV_LOG(LOG_ERR, "failed to get SSD space [%s] of flashcache, ret=%d", ssd, count);
        return -1;
    }
    return 0;
}

}  // namespace

int TARVSpaceSSDCacheInfoGet(const SSD_CACHE_INFO_REQ *req, SPACE_INFO **list)
{
    // *list must be null on entry, so a list the caller still holds is refused rather than
    // overwritten.
    if (req == nullptr || list == nullptr || *list != nullptr ||
        (req->key.szRefPath == nullptr && req->key.szDevPath == nullptr && req->szSSDDevPath == nullptr)) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (req->key.szRefPath == nullptr && req->key.szDevPath == nullptr)
        return SsdSpaces(req->szSSDDevPath, list);
    return tarv::OrOutOfMemory(-1, [&] {
        void *hLib = nullptr;
        FLASHCACHE_STAT *stat = nullptr;
        std::string ssd;
        int ret = SsdDeviceOfCache(req->key, &hLib, &stat, &ssd);
        if (ret == 0)
            ret = SsdSpaces(ssd.c_str(), list);
        if (hLib != nullptr) {
            // The statistics are freed by a function of the library, so this has to come before
            // the close.
            if (stat != nullptr) {
                if (auto statFree = Symbol<TARVFlashCacheStatFreeFn>(&hLib, "TARVFlashCacheStatFree"))
                    statFree(&stat);
            }
            SpaceLibClose(hLib);
        }
        return ret;
    });
}
