#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/crontab.h"
#include "tarv/error.h"
#include "updater/config_steps.h"

namespace {

constexpr char kOldCommand[] = "/usr/tarv/bin/autoupdate.php";
constexpr char kNewCommand[] = "/usr/tarv/sbin/tarvupgrade --fetch-all";

}  // namespace

// The update check keeps its times under the new tool. The new line is written before the
// old one goes, so that a failure never leaves the box without an update schedule.
int UpdateAutoUpdateSchedule(void)
{
    TARVSCHEDULE schedule;
    std::memset(&schedule, 0, sizeof schedule);
    if (TARVScheduleGet(kOldCommand, &schedule) <= 0)
        return 0;
    std::snprintf(schedule.command, sizeof schedule.command, "%s", kNewCommand);
    if (TARVScheduleSet(&schedule, 0) < 0) {
        TARV_LOG(LOG_ERR, "Fail to set autoupdate schedule. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    if (TARVScheduleRemove(kOldCommand) < 0) {
        TARV_LOG(LOG_ERR, "Fail to remove autoupdate schedule. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
