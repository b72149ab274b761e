// The library's fixed pauses and the limits counted against them, on the platform's clock
// (tarv/platform.h), so that a test can let a long wait pass at once and count it.
#ifndef TARV_LIB_PLATFORM_PAUSE_H
#define TARV_LIB_PLATFORM_PAUSE_H

#include <chrono>
#include <ctime>

#include "tarv/platform.h"

namespace tarv {

// The monotonic time.
inline std::chrono::nanoseconds MonotonicNow()
{
    struct timespec now = {0, 0};
    TARVPlatformGet()->clockMonotonic(&now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// One pause; a signal may end it early, as it ends sleep and usleep.
inline void Pause(std::chrono::microseconds length)
{
    TARVPlatformGet()->clockPause(length.count() > 0 ? static_cast<unsigned long long>(length.count()) : 0);
}

}  // namespace tarv

#endif
