/*
 * Clears the Time Machine share setting if the given share holds it, then restarts Bonjour. The
 * current holder comes from TARVAFPUtilTimeMachineGet; with no holder, or another one, nothing
 * changes and the result is still 0.
 */
#include <syslog.h>

#include "common/log.h"
#include "net/service_hooks.h"
#include "tarv/afputil.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/net.h"
#include "tarv/unicode.h"

int TARVAFPUtilTimeMachineDel(const char *szName)
{
    if (szName == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    char current[492] = "";
    const int got = TARVAFPUtilTimeMachineGet(current, sizeof current);
    if (got < 0) {
        TARV_LOG(LOG_ERR, "Failed to get time machine share, errno=0x[%X]", TLIBCErrGet());
        return -1;
    }
    if (got == 0 || TLIBCUnicodeUTF8StrCaseCmp(szName, current) != 0)
        return 0;
    // The map key keeps the last share's name.
    if (TLIBCINFOSetKeyValue("time_machine_share", "") != 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", TLIBCErrGet());
        return -1;
    }
    // The setting is already empty here, so -1 does not mean it was kept, and a second call would
    // return 0 without a restart.
    if (tarv::net::NetService(TLIB_NET_SERVICE_BONJOUR, TLIB_NET_SERVICE_RESTART) < 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCINFOSetKeyValue 'time_machine_share', errno=0x%X", TLIBCErrGet());
        return -1;
    }
    return 0;
}
