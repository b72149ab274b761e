// How the backends tell the end of a task's program: one mapping for all of them.
#ifndef TARV_SCHED_BACKENDS_BACKEND_RUN_STATUS_H
#define TARV_SCHED_BACKENDS_BACKEND_RUN_STATUS_H

#include "proc/run.h"

namespace tarv::sched {

// The run status code of r (3 done, 7 failed with the exit status, 6 with the signal, 4
// for a program that could not be started or waited for) and its comment, written "%d"
// into at most min(cbComment, 4) bytes; the comment stays empty for 3 and 4.
void RunStatusFill(const tarv::proc::RunResult &r, int *pStatusCode, char *szComment, int cbComment);

}  // namespace tarv::sched

#endif
