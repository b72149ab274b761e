/*
 * Works out how much SSD cache the machine's memory can still carry beyond the caches in use, and
 * whether to offer it. The public function checks its pointers and hands an empty library handle
 * to Evaluate, which passes it by address to each symbol lookup. The handle is closed once after
 * Evaluate returns, whichever way it ended, so no function pointer from the library may outlive
 * that call.
 */
#include <syslog.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/external.h"
#include "tarv/file.h"
#include "tarv/flashcache.h"
#include "tarv/space.h"

namespace {

constexpr uint64_t kGiB = 1073741824ULL;

// A positive decimal number from the configuration; anything else (no key, empty, 0, a
// negative value or text) takes the default, so that nothing divides by zero.
uint64_t Setting(const char *key, uint64_t fallback)
{
    char value[64] = "";
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, key, value, sizeof(value), 0) < 0) {
        TARV_LOG(LOG_ERR, "Fail to get [%s] from [%s]", key, TLIB_INFO_CONF);
        return fallback;
    }
    // strtoull itself would skip leading blanks and accept a minus sign, turning "-1" into a huge
    // number, so the first character must be a digit.
    if (value[0] < '0' || value[0] > '9')
        return fallback;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(value, &end, 10);
    if (errno != 0 || *end != '\0' || v == 0)
        return fallback;
    return v;
}

// The library's function, or NULL after logging that it is missing.
template <typename Fn>
Fn Symbol(void **hLib, const char *name)
{
    Fn fn = reinterpret_cast<Fn>(SpaceLibSymbolGet(hLib, FLASHCACHE_LIB_PATH, name));
    if (fn == nullptr)
        TARV_LOG(LOG_ERR, "Failed to dlopen [%s] of [%s]", name, FLASHCACHE_LIB_PATH);
    return fn;
}

// Failure (-1) leaves both outputs untouched. A result of 0 with *pOffer at 0 means that the
// evaluation worked but no cache is offered.
int Evaluate(void **hLib, uint64_t *pSize, int *pOffer)
{
    const uint64_t memFactor = Setting("mem_for_cache_factor", 4);
    SYSTEM_MEM_INFO mem{};
    if (TARVSystemMemInfoGet(&mem) != 0) {
        TARV_LOG(LOG_ERR, "Fail to get system momory info");
        return -1;
    }
    // Widened before the multiplication, so the byte count does not overflow where long has 32
    // bits.
    const uint64_t total = static_cast<uint64_t>(mem.ulTotal) * 1024;
    auto countByMem = Symbol<TARVFlashCacheCountByMemSizeFn>(hLib, "TARVFlashCacheCountByMemSize");
    if (countByMem == nullptr)
        return -1;
    uint64_t supported = 0;
    // With the default factor of 4, a machine with 8 GiB asks what 2 GiB of memory can support.
    if (countByMem(total / memFactor, 4096, 0, 0, &supported) < 0) {
        TARV_LOG(LOG_ERR, "TARVFlashCacheCountByMemSize fail");
        return -1;
    }
    auto sizeGet = Symbol<TARVFlashCacheCacheSizeGetFn>(hLib, "TARVFlashCacheCacheSizeGet");
    if (sizeGet == nullptr)
        return -1;
    uint64_t inUse = 0;
    if (sizeGet(0, &inUse) < 0) {
        TARV_LOG(LOG_ERR, "Fail to get total cache size");
        return -1;
    }
    *pSize = 0;
    *pOffer = 0;
    // Nothing is left when the caches in use already take what the memory supports.
    if (inUse >= supported)
        return 0;
    const uint64_t size = supported - inUse;
    const uint64_t freeFactor = Setting("free_mem_threshold_factor", 10);
    // Buffers and page cache count as free because the kernel can give them back. With the default
    // factor of 10, at least a tenth of the total must be free.
    const uint64_t freeBytes =
        (static_cast<uint64_t>(mem.ulFree) + mem.ulBuffers + mem.ulCached) * 1024;
    if (freeBytes < total / freeFactor)
        return 0;
    const uint64_t minGiB = Setting("min_cache_size_gb", 10);
    // The first test keeps the product from wrapping to a small limit. The default of 10 demands
    // 10737418240 bytes.
    if (minGiB > UINT64_MAX / kGiB || size < minGiB * kGiB)
        return 0;
    *pSize = size;
    *pOffer = 1;
    return 0;
}

}  // namespace

int TARVSpaceSSDCacheSizeEvaluate(uint64_t *pSize, int *pOffer)
{
    if (pSize == nullptr || pOffer == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    void *hLib = nullptr;
    const int ret = Evaluate(&hLib, pSize, pOffer);
    SpaceLibClose(hLib);
    return ret;
}
