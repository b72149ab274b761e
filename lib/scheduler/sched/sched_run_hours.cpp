/*
 * Works out a task's run hours and marked weekdays from its stored fields. With runHour 8,
 * repeatHour 4 and lastWorkHour 18, RunHours gives 8, 12 and 16.
 */
#include "sched_run_hours.h"

#include <algorithm>
#include <cstring>

namespace tarv::sched {

bool RunTimeValid(const TARV_SCHED_TASK &task) { return task.runHour <= 23 && task.runMin <= 59; }

std::vector<unsigned> RunHours(const TARV_SCHED_TASK &task)
{
    std::vector<unsigned> hours;
    if (!RunTimeValid(task))
        return hours;
    const unsigned last = std::min(23u, std::max(task.runHour, task.lastWorkHour));
    hours.push_back(task.runHour);
    if (task.repeatHour == 0)
        return hours;
    // A huge repeatHour can wrap the unsigned sum to below the run hour; h > task.runHour then
    // ends the loop.
    for (unsigned h = task.runHour + task.repeatHour; h <= last && h > task.runHour; h += task.repeatHour)
        hours.push_back(h);
    return hours;
}

bool WeekdayMarked(const TARV_SCHED_TASK &task, unsigned d)
{
    return d < strnlen(task.szWeek, sizeof(task.szWeek)) && d < 7 && task.szWeek[d] != '0';
}

}  // namespace tarv::sched
