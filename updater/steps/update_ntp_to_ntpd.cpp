#include <syslog.h>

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
        syslog(LOG_ERR, "%s:%d Failed to get run_ntpdate in /etc/tarvinfo.conf." TLIBC_ERR_FMT, __FILE_NAME__,
               __LINE__, TLIBC_ERR_ARGS);
    } else if (TLIBCFileSetKeyValue(TLIB_INFO_CONF, "run_ntpd", value, TLIB_INFO_LINE_FORMAT) < 0) {
        // The old key stays: without the new one it is the only record of the setting.
        syslog(LOG_ERR, "%s:%d Failed to add run_ntpd in /etc/tarvinfo.conf." TLIBC_ERR_FMT, __FILE_NAME__,
               __LINE__, TLIBC_ERR_ARGS);
        ret = -1;
    } else if (TLIBCFileRemoveKey(TLIB_INFO_CONF, "run_ntpdate") < 0) {
        syslog(LOG_ERR, "%s:%d Failed to remove run_ntpdate in /etc/tarvinfo.conf." TLIBC_ERR_FMT, __FILE_NAME__,
               __LINE__, TLIBC_ERR_ARGS);
        ret = -1;
    }
    syslog(LOG_ERR, "%s:%d updater: %s, err=%d", __FILE_NAME__, __LINE__, "UpdateNtpToNtpd", ret);
    return ret;
}
