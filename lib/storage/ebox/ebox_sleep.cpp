/*
 * Pauses through a replaceable function. g_sleep is never NULL, because setting NULL puts
 * RealSleep back.
 */
#include <unistd.h>

#include <atomic>

#include "ebox_internal.h"

namespace tarv {

namespace {

void RealSleep(unsigned usec) { usleep(usec); }

std::atomic<EBoxSleepFn> g_sleep{RealSleep};

}  // namespace

void EBoxSleepSet(EBoxSleepFn fn) { g_sleep.store(fn != nullptr ? fn : RealSleep); }

void EBoxSleep(unsigned usec) { g_sleep.load()(usec); }

}  // namespace tarv
