// Running a task's command now, as crond would, and telling how it ended.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "proc/proc_internal.h"
#include "tarv/error.h"
#include "tarv/sched_backend.h"

namespace {

// The command through "/bin/sh -c" in a clean child (stdio on "/dev/null", no inherited
// descriptors or locks, a session of its own, "/"), with the caller's environment. There
// is no time limit: a task may rightly run for hours. False when it could not be started
// or waited for.
bool RunShell(const char *cmd, int &status)
{
    tarv::proc::WaitableChildren waitable;
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        tarv::proc::BecomeCleanChild();
        execl("/bin/sh", "sh", "-c", cmd, static_cast<char *>(nullptr));
        _exit(127);  // as a shell reports a command it cannot run
    }
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return r == pid;
}

}  // namespace

int tarvschedule_run(TARV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask) || !TLIBC_CHECK_ARG(((void *)0) != pStatusCode) ||
        !TLIBC_CHECK_ARG(((void *)0) != szComment) || !TLIBC_CHECK_ARG(0 < cbComment))
        return -1;
    szComment[0] = '\0';
    const size_t cb = static_cast<size_t>(std::min(cbComment, 4));
    int status = 0;
    if (!RunShell(pTask->szCmd, status)) {
        *pStatusCode = TARV_SCHED_RUN_NOT_STARTED;
    } else if (WIFSIGNALED(status)) {
        *pStatusCode = TARV_SCHED_RUN_SIGNALLED;
        snprintf(szComment, cb, "%d", WTERMSIG(status));
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        *pStatusCode = TARV_SCHED_RUN_DONE;
    } else {
        *pStatusCode = TARV_SCHED_RUN_FAILED;
        snprintf(szComment, cb, "%d", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return 0;
}
