/*
 * Fills a date with the current local time, taken from the scheduler's clock so that an installed
 * clock governs it. Seconds are dropped, and on failure pDate is left unchanged.
 */
#include <syslog.h>

#include <ctime>

#include "common/log.h"
#include "sched_clock.h"
#include "tarv/error.h"
#include "tarv/sched.h"

int TARVSchedDateNowGet(TARV_SCHED_DATE *pDate)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pDate))
        return -1;
    const time_t now = tarv::sched::ClockNow();
    struct tm tm;
    if (localtime_r(&now, &tm) == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        TARV_LOG(LOG_ERR, "localtime failed. %m");
        return -1;
    }
    // struct tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
    pDate->year = static_cast<uint32_t>(tm.tm_year + 1900);
    pDate->month = static_cast<uint32_t>(tm.tm_mon + 1);
    pDate->day = static_cast<uint32_t>(tm.tm_mday);
    pDate->weekday = static_cast<uint32_t>(tm.tm_wday);
    pDate->hour = static_cast<uint32_t>(tm.tm_hour);
    pDate->minute = static_cast<uint32_t>(tm.tm_min);
    return 0;
}
