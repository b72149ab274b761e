// The times of day at which a task starts, shared by its crontab line and its next
// trigger time so that both always tell the same story.
#ifndef TARV_SCHED_SCHED_RUN_HOURS_H
#define TARV_SCHED_SCHED_RUN_HOURS_H

#include <vector>

#include "tarv/sched.h"

namespace tarv::sched {

// The run hour lies in 0..23 and the run minute in 0..59. A stored task may hold anything;
// a time outside the day never reaches crond.
bool RunTimeValid(const TARV_SCHED_TASK &task);

// The run hour, then every repeat hour after it while not above the larger of the run hour
// and the last work hour, and never past 23. Empty when the run time is not valid.
std::vector<unsigned> RunHours(const TARV_SCHED_TASK &task);

// Whether the week text marks day d (0 Sunday to 6 Saturday): any character but '0'.
// A position past the end of a short text marks nothing.
bool WeekdayMarked(const TARV_SCHED_TASK &task, unsigned d);

}  // namespace tarv::sched

#endif
