/*
 * Checks a schedule, stores it through TARVScheduleSetNoHup and then hups crond if its pid file
 * exists. A failed hup is logged but still returns 0, because the line is already stored.
 */
#include <syslog.h>

#include <new>

#include "crontab/crontab_internal.h"
#include "tarv/crontab.h"
#include "tarv/error.h"

using namespace tarv::crontab;

int TARVScheduleSet(PTARVSCHEDULE schedule, int blAppend)
{
    try {
        if (!CheckSchedule(schedule, __func__, __LINE__))
            return -1;
    } catch (const std::bad_alloc &) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (TARVScheduleSetNoHup(schedule, blAppend) != 0)
        return -1;
    if (CrondPidFileExists() && !HupCrond())
        syslog(LOG_ERR, "%s (%d) Failed to hup crond", __FILE_NAME__, __LINE__);
    return 0;
}
