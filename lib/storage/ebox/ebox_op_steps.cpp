// The steps every chip operation shares: the error-handling guard and the host lock.
#include <syslog.h>

#include "common/log.h"
#include "ebox_internal.h"

namespace tarv {

EBoxGuard EBoxErrorGuard(EBOX_HANDLE *h)
{
    if (h->ops.ErrorProcessGet == nullptr)
        return kEBoxGuardProceed;
    int active = 0;
    if (h->ops.ErrorProcessGet(h, &active) == 0)
        return kEBoxGuardFailed;
    return active != 0 ? kEBoxGuardActive : kEBoxGuardProceed;
}

bool EBoxLock(EBOX_HANDLE *h)
{
    if (h->ops.Wait != nullptr && h->ops.Wait(h) == 0) {
        TARV_LOG(LOG_ERR, "Wait fail");
        return false;
    }
    return true;
}

void EBoxUnlock(EBOX_HANDLE *h)
{
    if (h->ops.Signal != nullptr && h->ops.Signal(h) == 0)
        TARV_LOG(LOG_ERR, "Signal fail");
}

}  // namespace tarv
