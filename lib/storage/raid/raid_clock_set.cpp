/*
 * Holds the raid code's time and sleep functions in two atomic pointers that can be replaced at
 * run time; a null structure or null member restores the real function.
 */
#include <unistd.h>

#include <atomic>

#include "raid_internal.h"

namespace {

time_t RealNow() { return time(nullptr); }
void RealSleep(unsigned int seconds) { sleep(seconds); }

std::atomic<time_t (*)()> gNow{RealNow};
std::atomic<void (*)(unsigned int)> gSleep{RealSleep};

}  // namespace

namespace tarv::raid {

time_t ClockNow() { return gNow.load()(); }
void ClockSleep(unsigned int seconds) { gSleep.load()(seconds); }

}  // namespace tarv::raid

void TARVRaidClockSet(const RAID_CLOCK *pClock)
{
    // The two stores are separate, not one atomic switch.
    gNow = pClock != nullptr && pClock->now != nullptr ? pClock->now : RealNow;
    gSleep = pClock != nullptr && pClock->sleepSeconds != nullptr ? pClock->sleepSeconds : RealSleep;
}
