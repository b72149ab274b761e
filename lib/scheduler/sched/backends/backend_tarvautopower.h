// What the power-schedule backend's files share.
#ifndef TARV_SCHED_BACKENDS_BACKEND_TARVAUTOPOWER_H
#define TARV_SCHED_BACKENDS_BACKEND_TARVAUTOPOWER_H

#include <cstdint>

#include "tarv/power.h"
#include "tarv/sched.h"

namespace tarv::sched {

// The program that decides whether the machine may switch itself off now; each enabled
// power-off entry is one crontab line running it, and its lines are the only ones of
// "/etc/crontab" that hold it.
inline constexpr char kPowerOffCheck[] = "/usr/tarv/bin/tarv_poweroff_feasible_check";

// One list of the power schedule file into entries (TARV_POWER_SCHED_MAX of them): the
// count, or -1 with the error record set. A missing file or section is an empty list.
int PowerListGet(bool blPowerOff, TARV_POWER_SCHED *entries);

}  // namespace tarv::sched

// Writes the task as the entry of id in the list the id names (replacing the entry with
// that id, else appended), or with pTask NULL removes that entry: 1 written, 0 nothing to
// do (an id not of this backend, or no entry to remove), -1 on error (a full list, too).
int tarvautopower_conf_write(int32_t id, TARV_SCHED_TASK *pTask);

#endif
