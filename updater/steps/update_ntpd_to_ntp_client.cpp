#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "updater/config_steps.h"

// Build 2615 split the time daemon into a client and a server setting; the server starts off.
int UpdateNtpdToNtpClient(void)
{
    int ret = 0;
    bool converted = false;
    char value[32] = {0};
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "run_ntpd", value, sizeof(value), 0) < 1) {
        TARV_LOG(LOG_ERR, "Failed to get run_ntpd in /etc/tarvinfo.conf. " TLIBC_ERR_FMT,
                 TLIBC_ERR_ARGS);
    } else if (TLIBCFileSetKeyValue(TLIB_INFO_CONF, "run_ntp_client", value, TLIB_INFO_LINE_FORMAT) < 0) {
        // The old key stays: without the new one it is the only record of the setting.
        TARV_LOG(LOG_ERR, "Failed to add run_ntp_client in /etc/tarvinfo.conf. " TLIBC_ERR_FMT,
                 TLIBC_ERR_ARGS);
        ret = -1;
    } else {
        converted = true;
        if (TLIBCFileRemoveKey(TLIB_INFO_CONF, "run_ntpd") < 0) {
            TARV_LOG(LOG_ERR, "Failed to remove run_ntpd in /etc/tarvinfo.conf. " TLIBC_ERR_FMT,
                     TLIBC_ERR_ARGS);
            ret = -1;
        }
    }

    // The step runs again on later upgrades: a server the user has switched on since the
    // conversion must stay on, so an existing setting is only reset along with a conversion.
    char server[32] = {0};
    const bool serverSet = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "run_ntp_server", server, sizeof(server), 0) > 0;
    if ((converted || !serverSet) &&
        TLIBCFileSetKeyValue(TLIB_INFO_CONF, "run_ntp_server", "no", TLIB_INFO_LINE_FORMAT) < 0) {
        TARV_LOG(LOG_ERR, "Failed to add run_ntp_server in /etc/tarvinfo.conf. " TLIBC_ERR_FMT,
                 TLIBC_ERR_ARGS);
        return -1;
    }
    return ret;
}
