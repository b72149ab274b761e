// Deletes the old manutil.conf and logs the result.
#define TARV_SOURCE_NAME "updater_lib"

#include <errno.h>
#include <syslog.h>
#include <unistd.h>

#include "common/log.h"
#include "updater/config_steps.h"

int UpdateUnlinkManUtil(void)
{
    static const char kPath[] = "/usr/tarv/etc/manutil.conf";
    int ret = 0;
    // A file that is already gone counts as success, so the step can run again.
    if (unlink(kPath) != 0 && errno != ENOENT) {
        TARV_LOG(LOG_ERR, "Failed to update [%s], errno=%m", kPath);
        ret = -1;
    }
    TARV_LOG(LOG_ERR, "%s, err: %d", __func__, ret);
    return ret;
}
