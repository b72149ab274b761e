// The library's clock: what "now" is for the code that compares stored times with it
// (the scheduler's trigger times, the domain controller cache). Tests install their own.
#ifndef TARV_LIB_COMMON_CLOCK_H
#define TARV_LIB_COMMON_CLOCK_H

#include <ctime>

namespace tarv {

using Clock = time_t (*)();

// Installs clock (nullptr: back to the system clock) and returns the one it replaces.
Clock ClockSet(Clock clock);

// The current time by the clock in force.
time_t ClockNow();

}  // namespace tarv

#endif
