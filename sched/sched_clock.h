// The scheduler's clock: what "now" is for TARVSchedDateNowGet and so for every next
// trigger time. Tests install a clock of their own.
#ifndef TARV_SCHED_SCHED_CLOCK_H
#define TARV_SCHED_SCHED_CLOCK_H

#include <ctime>

namespace tarv::sched {

using Clock = time_t (*)();

// Installs clock (nullptr: back to the system clock) and returns the one it replaces.
Clock ClockSet(Clock clock);

// The current time by the clock in force.
time_t ClockNow();

}  // namespace tarv::sched

#endif
