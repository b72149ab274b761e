#include <syslog.h>

#include <cstdio>

#include "common/log.h"
#include "sched_run_hours.h"
#include "tarv/error.h"
#include "tarv/sched.h"

namespace {

// The first run time of today still to come (a run in the current minute has passed).
bool TodayRun(const TARV_SCHED_TASK &task, const TARV_SCHED_DATE &now, TARV_SCHED_DATE &out)
{
    const unsigned nowTime = now.hour * 100 + now.minute;
    for (unsigned hour : tarv::sched::RunHours(task)) {
        if (hour * 100 + task.runMin > nowTime) {
            out = now;
            out.hour = hour;
            out.minute = task.runMin;
            return true;
        }
    }
    return false;
}

// The day of the next run after today, from today's date; false for a task that runs no
// more.
bool NextDay(const TARV_SCHED_TASK &task, const TARV_SCHED_DATE &now, TARV_SCHED_DATE &out)
{
    out = now;
    switch (task.type) {
    case TARV_SCHED_TYPE_ONCE:
        return false;
    case TARV_SCHED_TYPE_WEEKLY: {
        unsigned i = 1;
        while (i <= 7 && !tarv::sched::WeekdayMarked(task, (now.weekday + i) % 7))
            ++i;
        out.day += i;  // 8 when no day is marked
        return true;
    }
    case TARV_SCHED_TYPE_MONTHLY:
        if (now.day >= task.startDay)
            out.month += 1;
        out.day = task.startDay;
        return true;
    case TARV_SCHED_TYPE_YEARLY:
        if (!(task.startMonth > now.month || (task.startMonth == now.month && task.startDay > now.day)))
            out.year += 1;
        out.month = task.startMonth;
        out.day = task.startDay;
        return true;
    default:  // daily, and types without a rule of their own
        out.day += 1;
        return true;
    }
}

// Whether the task runs on today at all, before its run times are looked at.
bool RunsToday(const TARV_SCHED_TASK &task, const TARV_SCHED_DATE &now, int vsStart)
{
    switch (task.type) {
    case TARV_SCHED_TYPE_ONCE:
        return vsStart == 0;
    case TARV_SCHED_TYPE_MONTHLY:
        return vsStart == 0 || now.day == task.startDay;
    case TARV_SCHED_TYPE_YEARLY:
        return vsStart == 0 || (now.month == task.startMonth && now.day == task.startDay);
    case TARV_SCHED_TYPE_WEEKLY:
        return tarv::sched::WeekdayMarked(task, now.weekday);
    default:
        return true;
    }
}

bool HasStartDate(const TARV_SCHED_TASK &task)
{
    return task.type == TARV_SCHED_TYPE_ONCE || task.type == TARV_SCHED_TYPE_MONTHLY ||
           task.type == TARV_SCHED_TYPE_YEARLY;
}

}  // namespace

int TARVSchedTaskNextTriggerTimeCalc(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    auto fail = [pTask] {
        TARV_LOG(LOG_ERR, "get trigger date failed. [%ld] " TLIBC_ERR_FMT,
                 static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return -1;
    };
    TARV_SCHED_DATE now;
    if (TARVSchedDateNowGet(&now) < 0) {
        TARV_LOG(LOG_ERR, "get date failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return fail();
    }
    // A stored time outside the day has no run, so none is shown.
    if (!tarv::sched::RunTimeValid(*pTask)) {
        snprintf(pTask->szNextTriggerTime, sizeof(pTask->szNextTriggerTime), "N/A");
        return 0;
    }

    // A stored month outside the year has no yearly run. The task is still listed, so its id
    // is never handed out again while its section exists.
    if (pTask->type == TARV_SCHED_TYPE_YEARLY && (pTask->startMonth < 1 || pTask->startMonth > 12)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        TARV_LOG(LOG_ERR, "start month out of range. id:[%ld] month:[%u]",
                 static_cast<long>(pTask->id), static_cast<unsigned>(pTask->startMonth));
        snprintf(pTask->szNextTriggerTime, sizeof(pTask->szNextTriggerTime), "N/A");
        return 0;
    }

    TARV_SCHED_DATE next{};
    bool found = false;
    int vsStart = 0;
    if (HasStartDate(*pTask)) {
        const TARV_SCHED_DATE start{pTask->startYear, pTask->startMonth, pTask->startDay, 0, 0, 0};
        vsStart = TARVSchedDateCompare(&now, &start);
        if (vsStart < 0) {
            // Not begun yet: its first day is shown as it is stored.
            next = start;
            next.hour = pTask->runHour;
            next.minute = pTask->runMin;
            found = true;
        }
    }
    if (!found && RunsToday(*pTask, now, vsStart))
        found = TodayRun(*pTask, now, next);
    if (!found) {
        if (!NextDay(*pTask, now, next)) {
            snprintf(pTask->szNextTriggerTime, sizeof(pTask->szNextTriggerTime), "N/A");
            return 0;
        }
        if (SchedDateNormalize(&next) < 0) {
            TARV_LOG(LOG_ERR, "date normalization failed. " TLIBC_ERR_FMT,
                     TLIBC_ERR_ARGS);
            return fail();
        }
        next.hour = pTask->runHour;
        next.minute = pTask->runMin;
    }
    snprintf(pTask->szNextTriggerTime, sizeof(pTask->szNextTriggerTime), "%04u-%02u-%02u %02u:%02u",
             static_cast<unsigned>(next.year), static_cast<unsigned>(next.month), static_cast<unsigned>(next.day),
             static_cast<unsigned>(next.hour), static_cast<unsigned>(next.minute));
    return 0;
}
