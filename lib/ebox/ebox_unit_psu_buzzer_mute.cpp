/*
 * Passes the mute request to the first host behind the unit handle, or returns -1 without such a
 * host or operation.
 */
#include <syslog.h>

#include "tarv/ebox.h"

int TARVEBoxUnitPsuBuzzerMute(EBOX_HANDLE *h)
{
    if (h == nullptr) {
        syslog(LOG_ERR, "%s:%d Wrong parameter", __FILE_NAME__, __LINE__);
        return -1;
    }
    EBOX_HANDLE *first = h->pChain;
    if (first == nullptr || first->ops.PsuBuzzerMute == nullptr)
        return -1;
    return first->ops.PsuBuzzerMute(first);
}
