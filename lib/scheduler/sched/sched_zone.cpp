#include "sched_zone.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <tuple>

#include "file/stamp.h"

namespace tarv::sched {

namespace {

constexpr char kLocaltime[] = "/etc/localtime";
constexpr size_t kMaxKept = 4096;

using Key = std::tuple<int, int, int, int, int, int, int>;
struct Result {
    bool ok;
    struct tm local;
};

struct Zone {
    int holds = 0;
    bool checkedInHold = false;
    // Whether the results below belong to the zone in force; false also while TZ is set
    // (it may name any file) or "/etc/localtime" changed within the clock tick of its check.
    bool usable = false;
    tarv::file::FileStamp stamp;
    std::map<Key, Result> results;
};

Zone &TheZone()
{
    static Zone zone;
    return zone;
}

void Check(Zone &z)
{
    const timespec now = tarv::file::FileStamp::Now();
    struct stat st;
    if (getenv("TZ") != nullptr || stat(kLocaltime, &st) != 0) {
        z.usable = false;
        z.results.clear();
        return;
    }
    if (!z.stamp.Same(st))
        z.results.clear();
    z.stamp.Take(st, now);
    // A change in the tick of this check may leave every stamp as it was.
    z.usable = z.stamp.Trusted();
    if (!z.usable)
        z.results.clear();
}

}  // namespace

ZoneHold::ZoneHold()
{
    Zone &z = TheZone();
    if (z.holds++ == 0)
        z.checkedInHold = false;
}

ZoneHold::~ZoneHold() { --TheZone().holds; }

bool ZoneNormalize(const struct tm &in, struct tm *local)
{
    auto compute = [&in, local] {
        struct tm tm = in;
        const time_t t = mktime(&tm);
        // With the seconds at 0, no date maps to -1: it only comes back for a failure.
        return t != static_cast<time_t>(-1) && localtime_r(&t, local) != nullptr;
    };
    Zone &z = TheZone();
    if (z.holds == 0 || !z.checkedInHold) {
        Check(z);
        z.checkedInHold = z.holds > 0;
    }
    if (!z.usable)
        return compute();
    const Key key{in.tm_year, in.tm_mon, in.tm_mday, in.tm_hour, in.tm_min, in.tm_sec, in.tm_isdst};
    const auto known = z.results.find(key);
    if (known != z.results.end()) {
        *local = known->second.local;
        return known->second.ok;
    }
    const bool ok = compute();
    if (z.results.size() >= kMaxKept)
        z.results.clear();
    try {
        z.results.emplace(key, Result{ok, ok ? *local : tm{}});
    } catch (const std::bad_alloc &) {
        // Not kept: the next call computes it again.
    }
    return ok;
}

}  // namespace tarv::sched
