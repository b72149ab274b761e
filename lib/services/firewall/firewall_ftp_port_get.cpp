/*
 * Supplies the FTP control port and, when both ends are configured, the passive range as a second
 * list entry. The list is built locally and handed over at the end, so *pPorts stays unchanged on
 * failure. Those failures still return 0, and RowSide then judges by the empty list.
 */
#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "firewall/firewall_internal.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/ftputil.h"

int FirewallFtpPortGet(TLIBSZLIST **pPorts)
{
    if (pPorts == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char port[16] = "";
    const int ret = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftpport", port, sizeof(port), 0);
    if (ret < 0) {
        TARV_LOG(LOG_ERR, "Failed to get val of 'ftpport', errno=0x%X", TLIBCErrGet());
        return 0;
    }
    if (ret == 0)
        snprintf(port, sizeof(port), "21");

    char range[64] = "";
    if (TARVFirewallIsPortRangeSupported()) {
        char low[16] = "";
        char high[16] = "";
        const int retLow = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftplowport", low, sizeof(low), 0);
        const int retHigh = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftphighport", high, sizeof(high), 0);
        if (retLow < 0 || retHigh < 0) {
            TARV_LOG(LOG_ERR, "Failed to get val of 'ftp low/high port', errno=0x%X", TLIBCErrGet());
            return 0;
        }
        // Both ends must be present; with just one of them set, the list holds the control port
        // alone.
        if (retLow > 0 && retHigh > 0) {
            // A literal 0 at either end picks the default passive range for both. With low 55536
            // and high 55599 the entry is instead 55536-55599.
            if (strcmp(low, "0") == 0 || strcmp(high, "0") == 0) {
                int32_t pasv[2] = {0, 0};
                TARVFTPUtilDefaultPasvPortGet(pasv);
                snprintf(range, sizeof(range), "%d-%d", pasv[0], pasv[1]);
            } else {
                snprintf(range, sizeof(range), "%s-%s", low, high);
            }
        }
    }

    TLIBSZLIST *list = nullptr;
    if (!tarv::firewall::PortListOf(port, &list))
        return 0;
    // An empty range means there is nothing to add beyond the control port.
    if (range[0] != '\0' && TLIBCSzListPush(&list, range) < 0) {
        TARV_LOG(LOG_ERR, "Failed to allocate for ports number, errno=0x%X", TLIBCErrGet());
        TLIBCSzListFree(list);
        return 0;
    }
    *pPorts = list;
    return 0;
}
