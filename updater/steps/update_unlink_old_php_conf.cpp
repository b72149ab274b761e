// Deletes the old php.ini and logs the result.
#define TARV_SOURCE_NAME "updater_lib"

#include <errno.h>
#include <syslog.h>
#include <unistd.h>

#include "common/log.h"
#include "updater/config_steps.h"

int UpdateUnlinkOldPHPConf(void)
{
    int ret = 0;
    // ENOENT means there is nothing left to delete, so a repeated run returns 0.
    if (unlink("/usr/tarv/etc/php.ini") != 0 && errno != ENOENT) {
        TARV_LOG(LOG_ERR, "Failed to remove /usr/tarv/etc/php.ini, errno=(%m)");
        ret = -1;
    }
    TARV_LOG(LOG_ERR, "%s, err: %d", __func__, ret);
    return ret;
}
