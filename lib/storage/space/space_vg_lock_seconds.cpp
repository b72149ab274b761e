/*
 * Keeps one process-wide number of seconds that, while positive, replaces the value a caller
 * passes in.
 */
#include <atomic>

#include "space/space_internal.h"

namespace tarv::space {

namespace {

std::atomic<int> g_seconds{0};

}  // namespace

void SpaceVgLockSecondsSet(int seconds) { g_seconds = seconds; }

int SpaceVgLockSeconds(int own)
{
    const int set = g_seconds.load();
    return set > 0 ? set : own;
}

}  // namespace tarv::space
