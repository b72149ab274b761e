/*
 * Small helpers for the map code: the replaceable pause between lock tries, a bounded copy and the
 * trimming of a line's value.
 */
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "virtual_space/virtual_space_internal.h"

namespace tarv::vspace {

namespace {

void Sleep50ms() { usleep(50 * 1000); }

std::atomic<LockPause> g_pause{Sleep50ms};

}  // namespace

void SetLockPause(LockPause pause) { g_pause.store(pause != nullptr ? pause : Sleep50ms); }

void LockPauseRun() { g_pause.load()(); }

bool CopyOut(const char *text, char *out, int outLen)
{
    if (text == nullptr || out == nullptr || outLen <= 0)
        return false;
    const size_t len = strlen(text);
    // outLen counts the terminator: a text of 7 characters needs an outLen of 8 and is refused at
    // 7.
    if (len >= static_cast<size_t>(outLen))
        return false;
    memcpy(out, text, len + 1);
    return true;
}

std::string LineValue(const char *afterQuote)
{
    std::string v = afterQuote;
    // Stripped from the outside in, one of each at most: a value ending in quote, "\r", "\n" loses
    // all three only in this order.
    if (!v.empty() && v.back() == '\n')
        v.pop_back();
    if (!v.empty() && v.back() == '\r')
        v.pop_back();
    if (!v.empty() && v.back() == '"')
        v.pop_back();
    return v;
}

}  // namespace tarv::vspace
