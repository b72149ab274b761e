/*
 * Reads a pin through the handle's ReadGPIO, between Wait and Signal when lock is nonzero; callers
 * that already hold the lock pass 0.
 */
#include <syslog.h>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBoxGPIOInfoGet(int pin, EBOX_HANDLE *h, int *pValue, int lock)
{
    if (pin == 0 || h == nullptr || pValue == nullptr)
        return 0;
    if (lock != 0 && h->ops.Wait != nullptr && h->ops.Wait(h) == 0) {
        TARV_LOG(LOG_ERR, "Wait fail");
        return 0;
    }
    int rc = 1;
    // A failed read does not return at once, because the lock still has to be released below.
    if (h->ops.ReadGPIO == nullptr || h->ops.ReadGPIO(h, pin, pValue) == 0) {
        TARV_LOG(LOG_ERR, "Read GPIO fail");
        rc = 0;
    }
    // A failed release is logged but does not discard the value read.
    if (lock != 0 && h->ops.Signal != nullptr && h->ops.Signal(h) == 0)
        TARV_LOG(LOG_ERR, "Signal fail");
    return rc;
}
