// Running a power task now: a power-off task asks the feasibility check whether the
// machine may switch itself off.
#define TARV_SOURCE_NAME "backends/backend_tarvautopower"

#include <cerrno>
#include <cstring>

#include "backends/backend_run_status.h"
#include "backends/backend_tarvautopower.h"
#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/sched_backend.h"

int tarvautopower_run(TARV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask) || !TLIBC_CHECK_ARG(((void *)0) != pStatusCode) ||
        !TLIBC_CHECK_ARG(((void *)0) != szComment) || !TLIBC_CHECK_ARG(0 < cbComment))
        return -1;
    szComment[0] = '\0';
    if (strcmp(pTask->szAppArgs, "poweroff") != 0) {
        *pStatusCode = TARV_SCHED_RUN_DONE;
        return 0;
    }
    // The check itself is the child, without a shell between: its signal is seen as it is.
    tarv::proc::RunSpec spec;
    spec.argv = {tarv::sched::kPowerOffCheck};
    tarv::proc::RunResult r = tarv::proc::Run(spec);
    // A check that was forked but could not be run fails as a shell would tell it: 127 for
    // a program that is not there, 126 for one that cannot be run. A fork that failed
    // stays a task not started.
    if (r.end == tarv::proc::RunEnd::kNotStarted && r.pid > 0) {
        r.end = tarv::proc::RunEnd::kExited;
        r.status = r.error == ENOENT || r.error == ENOTDIR ? 127 : 126;
    }
    tarv::sched::RunStatusFill(r, pStatusCode, szComment, cbComment);
    return 0;
}
