// The local time zone as date normalisation sees it. The C library's mktime reads the state
// of "/etc/localtime" again at every call; a listing normalises a date for most of its tasks,
// so within a listing the zone is checked once and a date normalised before is not
// normalised again while neither TZ nor "/etc/localtime" changed.
#ifndef TARV_SCHED_SCHED_ZONE_H
#define TARV_SCHED_SCHED_ZONE_H

#include <ctime>

namespace tarv::sched {

// While one lives, the zone is checked at the first normalisation only.
class ZoneHold {
public:
    ZoneHold();
    ~ZoneHold();
    ZoneHold(const ZoneHold &) = delete;
    ZoneHold &operator=(const ZoneHold &) = delete;
};

// The calendar time as mktime takes it, turned into a time and back into local time
// (localtime_r) in *local; remembered per input while the zone stays the same. False when
// either fails.
bool ZoneNormalize(const struct tm &in, struct tm *local);

}  // namespace tarv::sched

#endif
