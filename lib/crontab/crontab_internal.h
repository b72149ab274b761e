// What the crontab functions share.
#ifndef TARV_LIB_CRONTAB_INTERNAL_H
#define TARV_LIB_CRONTAB_INTERNAL_H

#include <string>

#include "tarv/crontab.h"

namespace tarv::crontab {

inline constexpr char kCrontab[] = "/etc/crontab";
inline constexpr char kCrondPidFile[] = "/var/run/crond.pid";

// A text that would not stay one crontab line (or one clean column of it): a line break
// would add a line of its own to root's crontab. TAB is allowed.
bool HasControl(const char *text);

// The schedule checks shared by the writers; a bad record is logged under the caller's
// name and line and sets 0x0D00.
bool CheckSchedule(const TARVSCHEDULE *schedule, const char *func, int line);

// The schedule's crontab line; false when it would not fit in 1,023 characters.
bool ScheduleLine(const TARVSCHEDULE *schedule, std::string &line);

// Whether crond runs under a pid file at all.
bool CrondPidFileExists();
// Hangs up crond through its pid file; false when no signal could be sent.
bool HupCrond();

}  // namespace tarv::crontab

#endif
