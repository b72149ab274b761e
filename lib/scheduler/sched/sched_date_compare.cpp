/*
 * Orders two dates by year, month and day, ignoring the time of day. The first field that differs
 * decides: 2024/12/31 comes before 2025/1/1 on the year alone.
 */
#include <syslog.h>

#include "tarv/error.h"
#include "tarv/sched.h"

int TARVSchedDateCompare(const TARV_SCHED_DATE *pDate1, const TARV_SCHED_DATE *pDate2)
{
    // A null argument gives -1 too, the same value as an earlier first date.
    if (!TLIBC_CHECK_ARG(((void *)0) != pDate1) || !TLIBC_CHECK_ARG(NULL != pDate2))
        return -1;
    const uint32_t a[] = {pDate1->year, pDate1->month, pDate1->day};
    const uint32_t b[] = {pDate2->year, pDate2->month, pDate2->day};
    for (int i = 0; i < 3; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}
