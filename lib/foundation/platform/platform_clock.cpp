#include <ctime>

#include "platform_internal.h"

namespace tarv {

int PlatformClockMonotonic(struct timespec *now) { return clock_gettime(CLOCK_MONOTONIC, now); }

// One nanosleep, not resumed: a signal ends the pause early, as it ends sleep and usleep.
int PlatformClockPause(unsigned long long microseconds)
{
    struct timespec length;
    length.tv_sec = static_cast<time_t>(microseconds / 1000000);
    length.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    return nanosleep(&length, nullptr);
}

}  // namespace tarv
