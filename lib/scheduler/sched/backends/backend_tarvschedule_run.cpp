// Running a task's command now, as crond would, and telling how it ended.
#include <algorithm>
#include <cstdio>

#include "backends/backend_run_status.h"
#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/sched_backend.h"

void tarv::sched::RunStatusFill(const tarv::proc::RunResult &r, int *pStatusCode, char *szComment, int cbComment)
{
    szComment[0] = '\0';
    const size_t cb = static_cast<size_t>(std::min(cbComment, 4));
    switch (r.end) {
    case tarv::proc::RunEnd::kSignaled:
        *pStatusCode = TARV_SCHED_RUN_SIGNALLED;
        snprintf(szComment, cb, "%d", r.signal);
        break;
    case tarv::proc::RunEnd::kExited:
        *pStatusCode = r.status == 0 ? TARV_SCHED_RUN_DONE : TARV_SCHED_RUN_FAILED;
        if (r.status != 0)
            snprintf(szComment, cb, "%d", r.status);
        break;
    default:
        *pStatusCode = TARV_SCHED_RUN_NOT_STARTED;
        break;
    }
}

int tarvschedule_run(TARV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask) || !TLIBC_CHECK_ARG(((void *)0) != pStatusCode) ||
        !TLIBC_CHECK_ARG(((void *)0) != szComment) || !TLIBC_CHECK_ARG(0 < cbComment))
        return -1;
    szComment[0] = '\0';
    // The command through "/bin/sh -c" in a clean child with the caller's environment.
    // There is no time limit: a task may rightly run for hours.
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/sh", "-c", pTask->szCmd};
    tarv::sched::RunStatusFill(tarv::proc::Run(spec), pStatusCode, szComment, cbComment);
    return 0;
}
