#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "updater/config_steps.h"

// Models without SATA deep sleep lose the keys an earlier release may have written.
int MigrateCheckSataDeepSleep(void)
{
    char value[8] = {0};
    // Present in the defaults, or not readable there: the settings stay.
    if (TLIBCFileGetKeyValue(TLIB_INFO_DEFAULTS_CONF, "sata_deep_sleep_en", value, sizeof(value), 0) != 0)
        return 0;

    if (TLIBCFileRemoveKey(TLIB_INFO_CONF, "sata_deep_sleep_en") < 0)
        TARV_LOG(LOG_ERR, "Failed to TLIBCFiIleRemoveKey: %s", "sata_deep_sleep_en");
    if (TLIBCFileRemoveKey(TLIB_INFO_CONF, "satadeepsleeptimer") < 0)
        TARV_LOG(LOG_ERR, "Failed to TLIBCFileRemoveKey: %s", "satadeepsleeptimer");
    return 0;
}
