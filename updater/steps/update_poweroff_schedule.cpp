#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/crontab.h"
#include "tarv/error.h"
#include "updater/config_steps.h"

namespace {

constexpr char kPoweroff[] = "/sbin/poweroff";
constexpr char kFeasibleCheck[] = "/usr/tarv/bin/tarv_poweroff_feasible_check";

}  // namespace

// A scheduled power-off now runs the feasibility check, at the same times. crond is not
// hung up: it is started after this phase.
int UpdatePoweroffSchedule(void)
{
    TARVSCHEDULE schedule;
    int got;
    for (;;) {
        std::memset(&schedule, 0, sizeof schedule);
        got = TARVScheduleGet(kPoweroff, &schedule);
        if (got != 1)
            break;
        // A line that cannot be removed would be found again for ever.
        if (TARVScheduleRemoveNoHup(kPoweroff) < 0) {
            TARV_LOG(LOG_ERR, "Failed to remove poweroff task. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        std::snprintf(schedule.command, sizeof schedule.command, "%s", kFeasibleCheck);
        if (TARVScheduleSetNoHup(&schedule, 1) < 0) {
            TARV_LOG(LOG_ERR, "Failed to set poweroff task. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
    }
    if (got < 0) {
        TARV_LOG(LOG_ERR, "Failed to get poweroff task");
        return -1;
    }
    return 0;
}
