// The scheduler's clock: what "now" is for TARVSchedDateNowGet and so for every next
// trigger time. It is the library's one clock (common/clock.h); tests install their own.
#ifndef TARV_SCHED_SCHED_CLOCK_H
#define TARV_SCHED_SCHED_CLOCK_H

#include <ctime>

#include "common/clock.h"

namespace tarv::sched {

using Clock = tarv::Clock;

// Installs clock (nullptr: back to the system clock) and returns the one it replaces.
inline Clock ClockSet(Clock clock) { return tarv::ClockSet(clock); }

// The current time by the clock in force.
inline time_t ClockNow() { return tarv::ClockNow(); }

}  // namespace tarv::sched

#endif
