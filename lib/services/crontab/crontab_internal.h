// What the crontab functions share.
#ifndef TARV_LIB_CRONTAB_INTERNAL_H
#define TARV_LIB_CRONTAB_INTERNAL_H

#include <string>
#include <string_view>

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

// cron turns a bare "%" of a command into a line break and feeds the rest to its
// standard input, so the crontab holds each "%" of a command as "\%", and reading
// undoes it. A bare "%" already in a line is read as it stands.
std::string CommandToCron(std::string_view command);
std::string CommandFromCron(std::string_view field);

// The text that finds the key's line: the key's crontab form when a line holds it, else
// the key as given.
std::string CrontabKey(const char *key);

}  // namespace tarv::crontab

#endif
