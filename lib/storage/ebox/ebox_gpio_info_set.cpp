/*
 * Writes a command word through the handle's WriteGPIO, between Wait and Signal when lock is
 * nonzero; callers that already hold the lock pass 0.
 */
#include <syslog.h>

#include "common/log.h"
#include "ebox_internal.h"

int TARVEBoxGPIOInfoSet(int, EBOX_HANDLE *h, int value, int lock)
{
    if (h == nullptr)
        return 0;
    if (lock != 0 && h->ops.Wait != nullptr && h->ops.Wait(h) == 0) {
        TARV_LOG(LOG_ERR, "Wait fail");
        return 0;
    }
    int rc = 1;
    // A failed write only sets the result, so that the release below is still reached.
    if (h->ops.WriteGPIO == nullptr || h->ops.WriteGPIO(h, value) == 0) {
        TARV_LOG(LOG_ERR, "Write GPIO fail");
        rc = 0;
    }
    if (lock != 0 && h->ops.Signal != nullptr && h->ops.Signal(h) == 0)
        TARV_LOG(LOG_ERR, "Signal fail");
    return rc;
}
