// What the crontab functions share.
#ifndef TARV_LIB_CRONTAB_INTERNAL_H
#define TARV_LIB_CRONTAB_INTERNAL_H

#include <string>

#include "crontab/crond.h"
#include "tarv/crontab.h"

namespace tarv::crontab {

// A text that would not stay one crontab line (or one clean column of it): a line break
// would add a line of its own to root's crontab. TAB is allowed.
bool HasControl(const char *text);

// The schedule checks shared by the writers; a bad record is logged under the caller's
// name and line and sets 0x0D00.
bool CheckSchedule(const TARVSCHEDULE *schedule, const char *func, int line);

// The schedule's crontab line; false when it would not fit in 1,023 characters.
bool ScheduleLine(const TARVSCHEDULE *schedule, std::string &line);

}  // namespace tarv::crontab

#endif
