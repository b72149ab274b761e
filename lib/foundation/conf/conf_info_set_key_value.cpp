#include "common/error_keep.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"

namespace {

constexpr int kLockTimeoutSec = 5;

}  // namespace

int TLIBCINFOSetKeyValue(const char *key, const char *value)
{
    if (!TLIBC_CHECK_ARG(nullptr != key) || !TLIBC_CHECK_ARG(nullptr != value))
        return -1;
    if (TLIBCFileLock(TLIB_LOCK_TARVINFO | 0x6, kLockTimeoutSec) != 0)
        return -1;

    const bool written = TLIBCFileSetKeyValue(TLIB_INFO_CONF, key, value, TLIB_INFO_LINE_FORMAT) >= 0;
    if (!written) {
        // The writer's failure is what the caller needs to see, not a later unlock's.
        tarv::ErrorKeep keep;
        TLIBCFileUnlock(TLIB_LOCK_TARVINFO);
        return -1;
    }
    return TLIBCFileUnlock(TLIB_LOCK_TARVINFO) == 0 ? 0 : -1;
}
