/*
 * Joins the device lists of the chained hosts into one comma-separated string, in chain order; an
 * empty chain gives an empty string.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "tarv/ebox.h"
#include "tarv/error.h"

int TARVEBoxUnitDiskPathGet(EBOX_HANDLE *h, char *szBuf, int cbBuf)
{
    if (h == nullptr || szBuf == nullptr || cbBuf < 128)
        return 0;
    try {
        std::string joined;
        for (EBOX_HANDLE *host = h->pChain; host != nullptr; host = host->pChain) {
            char list[128];
            // One failing host fails the unit, and szBuf is left untouched.
            if (host->ops.DeviceListGet == nullptr || !host->ops.DeviceListGet(host, list, sizeof(list))) {
                TARV_LOG(LOG_ERR, "Failed to get disk path of Host %u",
                         static_cast<unsigned>(host->hostNo));
                return 0;
            }
            if (host != h->pChain)
                joined += ',';
            joined += list;
        }
        // With cbBuf 128 at most 127 characters are copied, leaving room for the terminator, which
        // copy does not add.
        size_t n = std::min(joined.size(), static_cast<size_t>(cbBuf) - 1);
        joined.copy(szBuf, n);
        szBuf[n] = '\0';
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return 0;
    }
    return 1;
}
