/*
 * Gives the current time from a replaceable clock, or from the system when none is set.
 */
#include "common/clock.h"

#include <atomic>

namespace tarv {

namespace {

std::atomic<Clock> g_clock{nullptr};

}  // namespace

// Returns the clock that was set before, so that a caller can put it back.
Clock ClockSet(Clock clock) { return g_clock.exchange(clock); }

time_t ClockNow()
{
    // Loaded once, so a concurrent ClockSet(nullptr) cannot come between the test and the call.
    const Clock clock = g_clock.load();
    return clock != nullptr ? clock() : time(nullptr);
}

}  // namespace tarv
