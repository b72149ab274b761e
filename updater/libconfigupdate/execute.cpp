#include "libconfigupdate/execute.h"

#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "updater/config_update.h"

namespace {

constexpr int kNotRun = -1;
constexpr useconds_t kKillGraceUs = 200000;

unsigned g_timeoutSec = updt::kExecuteTimeoutSec;

// Waits for the shell and the programs it started, at most the bound; a shell that
// overstays is ended with its whole process group. Returns the shell's exit status,
// 128 plus the signal when a signal ended it, kNotRun when it could not be waited for.
int WaitShell(pid_t pid, const char *command)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(g_timeoutSec);
    useconds_t pause = 1000;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        if (r < 0 && errno != EINTR)
            return kNotRun;
        if (Clock::now() >= deadline)
            break;
        usleep(pause);
        if (pause < 50000)
            pause *= 2;
    }

    const int line = __LINE__;
    syslog(LOG_ERR, "%s:%d %s(%d): cmd=[%s] still running after %u seconds, stopped", __FILE_NAME__, line,
           "UPDTExecute", line, command, g_timeoutSec);
    kill(-pid, SIGTERM);
    usleep(kKillGraceUs);
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return kNotRun;
}

}  // namespace

namespace updt {

unsigned ExecuteTimeoutSet(unsigned seconds)
{
    unsigned old = g_timeoutSec;
    g_timeoutSec = seconds;
    return old;
}

}  // namespace updt

int UPDTExecute(const char *command)
{
    if (command == nullptr)
        return -1;

    int ret = kNotRun;
    pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, so that a shell that overstays is stopped with its children.
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", command, static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid);
        ret = WaitShell(pid, command);
    }
    if (ret != 0) {
        const int line = __LINE__;
        syslog(LOG_ERR, "%s:%d %s(%d): failed to execute cmd=[%s], ret = %d", __FILE_NAME__, line, "UPDTExecute",
               line, command, ret);
        return -1;
    }
    return 0;
}
