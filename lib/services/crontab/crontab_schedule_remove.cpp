/*
 * Removes the crontab line filed under a key: TARVCrontabUpdate gets no replacement line and is
 * asked to hup crond.
 */
#include <syslog.h>

#include "tarv/crontab.h"
#include "tarv/error.h"

int TARVScheduleRemove(const char *key)
{
    if (key == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TARVCrontabUpdate(key, nullptr, 1) < 0) {
        syslog(LOG_ERR, "%s(%d): fail to remove schedule to /etc/crontab", __func__, __LINE__);
        return -1;
    }
    return 0;
}
