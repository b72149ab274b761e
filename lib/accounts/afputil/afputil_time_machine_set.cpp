/*
 * Makes a share the Time Machine share, or follows the rename of the one that is. It reads the
 * current holder, stores the new name under two keys and restarts Bonjour, stopping with -1 at the
 * first failure without undoing earlier writes.
 */
#include <syslog.h>

#include "common/log.h"
#include "net/service_hooks.h"
#include "tarv/afputil.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/net.h"
#include "tarv/unicode.h"

int TARVAFPUtilTimeMachineSet(const char *szOldName, const char *szNewName)
{
    if (szNewName == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    char current[492] = "";
    const int got = TARVAFPUtilTimeMachineGet(current, sizeof current);
    // The read comes before the old name is looked at, so its failure also stops a call without an
    // old name.
    if (got < 0) {
        TARV_LOG(LOG_ERR, "Failed to get time machine share, errno=0x[%X]", TLIBCErrGet());
        return -1;
    }
    // Only a rename of the Time Machine share itself moves it; no old name sets it anyway.
    if (szOldName != nullptr && (got == 0 || TLIBCUnicodeUTF8StrCaseCmp(szOldName, current) != 0))
        return 0;
    if (TLIBCINFOSetKeyValue("time_machine_share", szNewName) != 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", TLIBCErrGet());
        return -1;
    }
    // TARVAFPUtilTimeMachineDel leaves this key alone, so it still names the share after the
    // setting is cleared.
    if (TLIBCINFOSetKeyValue("time_machine_share_map", szNewName) != 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCINFOSetKeyValue 'time_machine_share_map', errno=0x%X", TLIBCErrGet());
        return -1;
    }
    // Bonjour announces the share under its new name.
    if (tarv::net::NetService(TLIB_NET_SERVICE_BONJOUR, TLIB_NET_SERVICE_RESTART) < 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", TLIBCErrGet());
        return -1;
    }
    return 0;
}
