// Copies "maxlanport" from the factory defaults into the live configuration, overwriting whatever
// stands there. The value passes through as text and is not checked to be a number. The last log
// line gives the outcome in both cases, after the error line of a failure.
#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "updater/config_steps.h"

namespace {

const char *ErrFile()
{
    const char *file = TLIBCErrGetFile();
    return file != nullptr ? file : "";
}

}  // namespace

// The number of LAN ports belongs to the model, so the factory defaults always win.
int MigrateCheckInfoMaxLanPort(void)
{
    char value[32] = {0};
    const char *status = "Failed";
    int result = -1;
    // A result of 0, no value found, fails like an error, and the live key keeps its old value.
    if (TLIBCFileGetKeyValue(TLIB_INFO_DEFAULTS_CONF, "maxlanport", value, sizeof(value), 0) < 1) {
        TARV_LOG(LOG_ERR, "[%s] failed to get maxlanport from /etc.defaults/tarvinfo.conf errno=" TLIBC_ERR_FMT,
                 __func__, TLIBCErrGet(), ErrFile(), TLIBCErrGetLine());
    } else if (TLIBCFileSetKeyValue(TLIB_INFO_CONF, "maxlanport", value, TLIB_INFO_LINE_FORMAT) < 0) {
        TARV_LOG(LOG_ERR, "[%s] failed to set maxlanport(%s) into /etc/tarvinfo.conf errno=" TLIBC_ERR_FMT,
                 __func__, value, TLIBCErrGet(), ErrFile(), TLIBCErrGetLine());
    } else {
        status = "Success";
        result = 0;
    }
    TARV_LOG(LOG_ERR, "[%s] %s !", __func__, status);
    return result;
}
