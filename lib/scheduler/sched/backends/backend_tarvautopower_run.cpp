// Running a power task now: a power-off task asks the feasibility check whether the
// machine may switch itself off.
#define TARV_SOURCE_NAME "backends/backend_tarvautopower"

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
    // The check itself is the child, without a shell between: its signal and a failed
    // start are seen as they are, not as exit statuses of a shell.
    tarv::proc::RunSpec spec;
    spec.argv = {tarv::sched::kPowerOffCheck};
    tarv::sched::RunStatusFill(tarv::proc::Run(spec), pStatusCode, szComment, cbComment);
    return 0;
}
