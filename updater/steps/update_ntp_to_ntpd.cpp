#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "updater/config_steps.h"

// Build 2520 replaced the one-shot time setting by the time daemon.
int UpdateNtpToNtpd(void)
{
    int ret = 0;
    char value[32] = {0};
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "run_ntpdate", value, sizeof(value), 0) < 1) {
        TARV_LOG(LOG_ERR, "Failed to get run_ntpdate in /etc/tarvinfo.conf." TLIBC_ERR_FMT,
                 TLIBC_ERR_ARGS);
    } else if (TLIBCFileSetKeyValue(TLIB_INFO_CONF, "run_ntpd", value, TLIB_INFO_LINE_FORMAT) < 0) {
        // The old key stays: without the new one it is the only record of the setting.
        TARV_LOG(LOG_ERR, "Failed to add run_ntpd in /etc/tarvinfo.conf." TLIBC_ERR_FMT,
                 TLIBC_ERR_ARGS);
        ret = -1;
    } else if (TLIBCFileRemoveKey(TLIB_INFO_CONF, "run_ntpdate") < 0) {
        TARV_LOG(LOG_ERR, "Failed to remove run_ntpdate in /etc/tarvinfo.conf." TLIBC_ERR_FMT,
                 TLIBC_ERR_ARGS);
        ret = -1;
    }
    TARV_LOG(LOG_ERR, "updater: %s, err=%d", "UpdateNtpToNtpd", ret);
    return ret;
}
