/*
 * Runs a program with a time limit in seconds and returns its exit status, or -1 on failure,
 * abnormal end or timeout. The parent alternates between a non-blocking waitpid and a short poll
 * on a pipe, into which the SIGCHLD handler writes a byte to end the poll early. The handler and
 * its descriptor belong to the whole process, so calls must not overlap.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <vector>

#include "common/fd.h"
#include "proc_internal.h"
#include "tarv/error.h"
#include "tarv/proc.h"

namespace {

constexpr int kMaxArgs = 30;
constexpr useconds_t kKillGraceUs = 500;

// The SIGCHLD handler's end of the notification pipe.
volatile sig_atomic_t g_notifyFd = -1;

void OnChild(int)
{
    // The handler may interrupt code between a failed call and its look at errno, and write() can
    // change errno.
    int saved = errno;
    if (g_notifyFd >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t n = write(g_notifyFd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

int TLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, const char *arg, ...)
{
    if (!TLIBC_CHECK_ARG(0 < ulSecTimeout) || !TLIBC_CHECK_ARG(((void *)0) != szfProg) ||
        !TLIBC_CHECK_ARG(0 != *szfProg))
        return -1;

    std::vector<const char *> argv = {szfProg};
    va_list ap;
    va_start(ap, arg);
    // The size counts the program itself, so at most 30 arguments follow it; the caller's list
    // must end with a null pointer.
    for (const char *a = arg; a != nullptr && argv.size() <= kMaxArgs; a = va_arg(ap, const char *))
        argv.push_back(a);
    va_end(ap);
    argv.push_back(nullptr);

    int fds[2];
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the drain loop below
    // ends once the pipe is empty.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    tarv::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);

    // The handler only wakes the wait below; the old action comes back at the end.
    struct sigaction act {}, old {};
    act.sa_handler = OnChild;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    // Set before the handler is installed, so that its first signal already finds the pipe.
    g_notifyFd = writeEnd.get();
    sigaction(SIGCHLD, &act, &old);
    // Declared after the pipe's owners, so it is destroyed first: the handler is gone before its
    // descriptor is closed.
    struct Restore {
        struct sigaction *old;
        ~Restore()
        {
            sigaction(SIGCHLD, old, nullptr);
            g_notifyFd = -1;
        }
    } restore{&old};

    pid_t pid = fork();
    if (pid < 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    if (pid == 0) {
        tarv::proc::BecomeCleanChild();
        execv(szfProg, const_cast<char *const *>(argv.data()));
        _exit(255);
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(ulSecTimeout);
    for (;;) {
        int status = 0;
        // Checked before each poll: a child that ended in between has left a byte in the pipe, and
        // the poll returns at once.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (!WIFEXITED(status)) {
                TLIBC_ERR_SET(TLIB_ERR_EXEC);
                return -1;
            }
            return WEXITSTATUS(status);
        }
        if (r < 0 && errno != EINTR) {
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            return -1;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        // Wake on any child's end, or at least every 100 ms in case the byte was lost.
        pollfd pfd{readEnd.get(), POLLIN, 0};
        poll(&pfd, 1, static_cast<int>(left < 100 ? left : 100));
        char drain[64];
        while (read(readEnd.get(), drain, sizeof(drain)) > 0) {
        }
    }

    // Out of time: the program is stopped, and a stopped program has not succeeded.
    kill(pid, SIGTERM);
    // The grace is 500 microseconds. The child has not been reaped yet, so its pid still names it
    // when SIGKILL follows.
    usleep(kKillGraceUs);
    kill(pid, SIGKILL);
    tarv::proc::WaitExitStatus(pid, false);
    TLIBC_ERR_SET(TLIB_ERR_TIMEOUT);
    return -1;
}
