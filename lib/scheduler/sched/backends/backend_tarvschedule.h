// What the crontab backend's files share.
#ifndef TARV_SCHED_BACKENDS_BACKEND_TARVSCHEDULE_H
#define TARV_SCHED_BACKENDS_BACKEND_TARVSCHEDULE_H

#include <functional>

#include "sched/task_runner.h"
#include "tarv/sched.h"

namespace tarv::sched {

// The task store: the working copy every read sees, the kept copy, and the pattern of the
// temporary file a change is made in.
inline constexpr char kTaskStore[] = "/tmp/scheduled_tasks";
inline constexpr char kTaskStoreKept[] = "/usr/tarv/etc/scheduled_tasks";
inline constexpr char kTaskStoreTempStem[] = "/tmp/scheduled_tasks.tmp";

// Every task a listing of the store gives, in the order of the store, each converted in
// turn into one record of the listing's own that visit(task, section name) may copy but not
// keep; sections that cannot be read or converted are logged and passed over, as the listing
// does. With whole false only the id, state, type, dates, run times and week are filled (and
// the next trigger time), from what an earlier conversion of the same section text gave. The
// count of tasks visited; -1 when the store cannot be read or visit returned false.
int EachStoredTask(const std::function<bool(TARV_SCHED_TASK *, const char *)> &visit, bool whole = true);

}  // namespace tarv::sched

#endif
