#include <syslog.h>

#include "common/log.h"
#include "ebox_internal.h"

namespace {

constexpr int kPowerButton = 0x40;
// A short press switches the unit on; only a long one switches it off.
constexpr unsigned kPressOnUsec = 5 * 1000;
constexpr unsigned kPressOffUsec = 7 * 1000 * 1000;

}  // namespace

int TARVEBox3xxxPowerControl(EBOX_HANDLE *h, int on)
{
    if (h == nullptr)
        return 0;
    switch (tarv::EBoxErrorGuard(h)) {
    case tarv::kEBoxGuardFailed: return 0;
    case tarv::kEBoxGuardActive: return 1;
    case tarv::kEBoxGuardProceed: break;
    }
    if (h->ops.IsPowerOn == nullptr) {
        TARV_LOG(LOG_ERR, "IsPowerOn is not implemented");
        return 0;
    }
    const int state = h->ops.IsPowerOn(h, nullptr);
    if (state == -1 || state == (on != 0 ? 1 : 0))
        return 0;
    if (!tarv::EBoxLock(h))
        return 0;
    int rc = TARVEBoxGPIOInfoSet(0, h, kPowerButton, 0);
    tarv::EBoxSleep(on != 0 ? kPressOnUsec : kPressOffUsec);
    // The button is let go whether or not the press was written.
    if (TARVEBoxGPIOInfoSet(0, h, 0, 0) == 0)
        rc = 0;
    tarv::EBoxUnlock(h);
    return rc;
}
