/*
 * Runs one program as a RunSpec describes, optionally feeding it input, capturing its output and
 * limiting its time. Run builds the pipes and argument arrays, forks, and lets Child arrange
 * descriptors, group and signals before the exec. A close-on-exec pipe then tells whether the exec
 * worked; after that one poll loop moves input and output, and a last loop collects the exit
 * status or has StopGroup end the program. The result's end moves from not started to lost once
 * the exec has succeeded, and then to exited, signaled or timed out.
 */
#include "proc/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/fd.h"
#include "proc_internal.h"
#include "tarv/lock.h"

namespace tarv::proc {

namespace {

// The monotonic clock keeps a deadline right when the system time is changed.
long long NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Stops the program's whole group: a grace period after SIGTERM, then SIGKILL.
void StopGroup(pid_t pid)
{
    kill(-pid, SIGTERM);
    // Up to 50 turns of 2 ms, about 100 ms in all, and shorter when the leader ends sooner.
    for (int i = 0; i < 50; ++i) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            // The leader is gone, but other members of its group may have outlived SIGTERM.
            kill(-pid, SIGKILL);
            return;
        }
        usleep(2000);
    }
    kill(-pid, SIGKILL);
    int st = 0;
    // The blocking wait reaps the killed leader, which would otherwise stay a zombie.
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
}

// In the child: descriptors as the spec asks, everything else closed, own process group.
[[noreturn]] void Child(const RunSpec &spec, char *const *argv, char *const *envp, int inFd, int outFd,
                        int execErrFd)
{
    int null = open("/dev/null", O_RDWR);
    // Everything moves above 9 first, so that no dup2 below overwrites another's source,
    // whatever numbers the caller's descriptors had.
    int in = fcntl(inFd >= 0 ? inFd : null, F_DUPFD, 10);
    int out = fcntl(outFd >= 0 ? outFd : null, F_DUPFD, 10);
    int err = fcntl(spec.errToOut && outFd >= 0 ? outFd : null, F_DUPFD, 10);
    int report = fcntl(execErrFd, F_DUPFD, 10);
    if (null < 0 || in < 0 || out < 0 || err < 0 || report < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0 || dup2(report, 3) < 0)
        _exit(127);
    TLIBCFileLockCloseAll();
    // Closes the copies made above 9 along with whatever else was inherited; only 0 to 3 remain.
    close_range(4, ~0U, 0);
    // dup2 leaves its target open across exec, so the flag is set again on 3: the parent takes the
    // closing of this descriptor as the sign that the exec worked.
    fcntl(3, F_SETFD, FD_CLOEXEC);
    setpgid(0, 0);
    // A blocked signal mask and an ignored SIGPIPE both survive exec, so the program would
    // otherwise start with the caller's settings.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (chdir("/") != 0)
        _exit(127);
    if (spec.searchPath)
        envp == nullptr ? execvp(argv[0], argv) : execvpe(argv[0], argv, envp);
    else
        execve(argv[0], argv, envp != nullptr ? envp : environ);
    // Reached only when exec has failed; the parent reads this errno as "not started".
    int e = errno;
    [[maybe_unused]] ssize_t n = write(3, &e, sizeof(e));
    _exit(127);
}

}  // namespace

RunResult Run(const RunSpec &spec)
{
    RunResult result;
    if (spec.argv.empty() || spec.argv[0].empty())
        return result;
    if (spec.out == RunOut::kFd && spec.outFd < 0)
        return result;

    // The arrays only point into the strings of spec, which must stay unchanged until the fork;
    // the const_cast fits the exec signature.
    std::vector<char *> argv;
    for (const auto &a : spec.argv)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    if (spec.env != nullptr) {
        for (const auto &e : *spec.env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
    }

    int p[2];
    // The owners close whatever is open on each early return below.
    UniqueFd inRd, inWr, outRd, outWr, errRd, errWr;
    if (spec.input != nullptr) {
        if (pipe2(p, O_CLOEXEC) != 0)
            return result;
        inRd.reset(p[0]);
        inWr.reset(p[1]);
    }
    if (spec.out == RunOut::kCapture) {
        if (pipe2(p, O_CLOEXEC) != 0)
            return result;
        outRd.reset(p[0]);
        outWr.reset(p[1]);
    }
    // Tells a failed exec apart from a program that exited 127.
    if (pipe2(p, O_CLOEXEC) != 0)
        return result;
    errRd.reset(p[0]);
    errWr.reset(p[1]);

    WaitableChildren waitable;
    int childOut = spec.out == RunOut::kCapture ? outWr.get() : spec.out == RunOut::kFd ? spec.outFd : -1;
    pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0)
        Child(spec, argv.data(), spec.env != nullptr ? envp.data() : nullptr, inRd.get(), childOut, errWr.get());
    // Both sides set the group, so that a stop right after the fork reaches it.
    setpgid(pid, pid);
    // The parent's copies of the child's ends must go: while errWr is open here, the read below
    // would not see the end of the pipe after a good exec, and the same holds for outWr and the
    // captured output.
    inRd.reset();
    outWr.reset();
    errWr.reset();

    int execErr = 0;
    ssize_t got;
    // Blocks until the exec is decided: an int arrives when it failed, and 0 bytes mean that the
    // pipe closed without a report.
    while ((got = read(errRd.get(), &execErr, sizeof(execErr))) < 0 && errno == EINTR) {
    }
    errRd.reset();
    if (got == static_cast<ssize_t>(sizeof(execErr))) {
        // The child has already left with 127; it is only reaped here, its status not being the
        // program's.
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        return result;  // kNotStarted
    }
    result.end = RunEnd::kLost;

    const long long deadline = spec.timeoutMs > 0 ? NowMs() + spec.timeoutMs : -1;
    std::size_t fed = 0;
    // A writable pipe may have room for only part of the input; a blocking write of the rest would
    // stop the draining of the output.
    if (inWr)
        fcntl(inWr.get(), F_SETFL, O_NONBLOCK);
    // With nothing to feed, the program gets end of input at once.
    if (inWr && spec.input->empty())
        inWr.reset();
    // Feeds the input and drains the output together: a program that writes more than a
    // pipe holds while it still reads must not block either side.
    while (inWr || outRd) {
        pollfd fds[2];
        // The array holds only the pipes still open, so inAt and outAt remember where each one
        // landed, -1 for none.
        int n = 0;
        int inAt = -1, outAt = -1;
        if (inWr) {
            inAt = n;
            fds[n++] = {inWr.get(), POLLOUT, 0};
        }
        if (outRd) {
            outAt = n;
            fds[n++] = {outRd.get(), POLLIN, 0};
        }
        int wait = -1;
        if (deadline >= 0) {
            long long left = deadline - NowMs();
            // The wait loop below sees the same deadline and stops the program.
            if (left <= 0)
                break;
            wait = static_cast<int>(left);
        }
        int r = poll(fds, n, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        if (inAt >= 0 && fds[inAt].revents != 0) {
            ssize_t w = write(inWr.get(), spec.input->data() + fed, spec.input->size() - fed);
            if (w > 0)
                fed += static_cast<std::size_t>(w);
            // Closing the pipe gives the program its end of input; a write error other than "try
            // again" also ends the feeding, though not the run.
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || fed == spec.input->size())
                inWr.reset();
        }
        if (outAt >= 0 && fds[outAt].revents != 0) {
            char buf[8192];
            ssize_t rd = read(outRd.get(), buf, sizeof(buf));
            if (rd < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (rd <= 0) {
                outRd.reset();
                continue;
            }
            // Output beyond maxOut is still read but dropped, so that the program does not block
            // on a full pipe. With maxOut 100 and 90 bytes held, a read of 50 adds 10.
            std::size_t room = spec.maxOut > result.out.size() ? spec.maxOut - result.out.size() : 0;
            result.out.append(buf, static_cast<std::size_t>(rd) < room ? static_cast<std::size_t>(rd) : room);
        }
    }
    inWr.reset();
    outRd.reset();

    for (;;) {
        int st = 0;
        // Without a deadline the wait simply blocks; with one it looks every 2 ms, so that the
        // time check below gets its turn. A program may close its output long before it ends.
        pid_t w = waitpid(pid, &st, deadline >= 0 ? WNOHANG : 0);
        if (w == pid) {
            if (WIFEXITED(st)) {
                result.end = RunEnd::kExited;
                result.status = WEXITSTATUS(st);
            } else {
                result.end = RunEnd::kSignaled;
                result.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
            }
            return result;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0) {
            result.end = RunEnd::kLost;
            return result;
        }
        if (deadline >= 0 && NowMs() >= deadline) {
            StopGroup(pid);
            result.end = RunEnd::kTimedOut;
            return result;
        }
        usleep(2000);
    }
}

}  // namespace tarv::proc
