// Where TARVSchedTaskGetDefault takes a new task's defaults from.
//
// The answer is the backend registry's: the backend named in the task's backend field runs
// its get_default. Tests install a source of their own here to stand in for the registry.
#ifndef TARV_SCHED_SCHED_DEFAULT_SOURCE_H
#define TARV_SCHED_SCHED_DEFAULT_SOURCE_H

#include "tarv/sched.h"

namespace tarv::sched {

// Fills pTask with the defaults of its backend: 0, or -1 with the error record set.
using DefaultSource = int (*)(TARV_SCHED_TASK *pTask);

// Installs source (nullptr: back to the registry) and returns the one it replaces.
DefaultSource DefaultSourceSet(DefaultSource source);

}  // namespace tarv::sched

#endif
