/*
 * Mutes through the first chained host. A null handle is logged before the -1; a missing host or
 * handler gives -1 silently.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/ebox.h"

int TARVEBoxUnitPsuBuzzerMute(EBOX_HANDLE *h)
{
    if (h == nullptr) {
        TARV_LOG(LOG_ERR, "Wrong parameter");
        return -1;
    }
    EBOX_HANDLE *first = h->pChain;
    if (first == nullptr || first->ops.PsuBuzzerMute == nullptr)
        return -1;
    return first->ops.PsuBuzzerMute(first);
}
