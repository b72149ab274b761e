// Where TARVSchedTaskGetDefault takes a new task's defaults from.
//
// The backend registry owns the real answer: it picks the backend named in the task's
// backend field and runs that backend's get_default. Until it is built, the crontab
// backend's fixed defaults stand in for backend -2 (see sched_task_get_default.cpp). The
// registry installs its dispatcher here, and tests install backends of their own.
#ifndef TARV_SCHED_SCHED_DEFAULT_SOURCE_H
#define TARV_SCHED_SCHED_DEFAULT_SOURCE_H

#include "tarv/sched.h"

namespace tarv::sched {

// Fills pTask with the defaults of its backend: 0, or -1 with the error record set.
using DefaultSource = int (*)(TARV_SCHED_TASK *pTask);

// Installs source (nullptr: back to the built-in one) and returns the one it replaces.
DefaultSource DefaultSourceSet(DefaultSource source);

}  // namespace tarv::sched

#endif
