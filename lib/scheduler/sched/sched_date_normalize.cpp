#include <syslog.h>

#include <climits>
#include <cstdint>
#include <ctime>

#include "common/log.h"
#include "sched_zone.h"
#include "tarv/error.h"
#include "tarv/sched.h"

// The C library decides whether daylight saving applies to the date: forcing it off would
// move a summer evening past midnight, onto the next day.
int SchedDateNormalize(TARV_SCHED_DATE *pDate)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pDate))
        return -1;
    // Fields too large for the calendar's int fields (a stored date is outside input) fail
    // as a date mktime cannot give.
    const bool fits = pDate->year <= INT_MAX && pDate->month <= INT_MAX && pDate->day <= INT_MAX &&
                      pDate->hour <= INT_MAX && pDate->minute <= INT_MAX;
    struct tm tm {};
    tm.tm_year = static_cast<int>(static_cast<int64_t>(pDate->year) - 1900);
    tm.tm_mon = static_cast<int>(static_cast<int64_t>(pDate->month) - 1);
    tm.tm_mday = static_cast<int>(pDate->day);
    tm.tm_hour = static_cast<int>(pDate->hour);
    tm.tm_min = static_cast<int>(pDate->minute);
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    struct tm local;
    if (!fits || !tarv::sched::ZoneNormalize(tm, &local)) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        TARV_LOG(LOG_ERR, "localtime failed. %m");
        return -1;
    }
    pDate->year = static_cast<uint32_t>(local.tm_year + 1900);
    pDate->month = static_cast<uint32_t>(local.tm_mon + 1);
    pDate->day = static_cast<uint32_t>(local.tm_mday);
    pDate->weekday = static_cast<uint32_t>(local.tm_wday);
    pDate->hour = static_cast<uint32_t>(local.tm_hour);
    pDate->minute = static_cast<uint32_t>(local.tm_min);
    return 0;
}
