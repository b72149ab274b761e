#include "proc/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/fd.h"
#include "proc_internal.h"

namespace tarv::proc {

namespace {

constexpr int kTermGraceMs = 200;

long long NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Whether the child has ended, without reaping it: while it is a zombie its pid (and with
// it its process group's id) cannot be handed to another process.
enum class ChildState { kRunning, kEnded, kLost };
ChildState Peek(pid_t pid)
{
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid ? ChildState::kEnded : ChildState::kRunning;
        if (errno != EINTR)
            return ChildState::kLost;
    }
}

// Reaps the child (which has ended, or is about to after SIGKILL) into the result.
void Reap(pid_t pid, RunResult &result)
{
    int st = 0;
    pid_t w;
    while ((w = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
    }
    if (w != pid) {
        result.end = RunEnd::kLost;
    } else if (WIFEXITED(st)) {
        result.end = RunEnd::kExited;
        result.status = WEXITSTATUS(st);
    } else {
        result.end = RunEnd::kSignaled;
        result.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    }
}

// Stops the program's whole group: SIGTERM, a grace period, then SIGKILL for whatever of
// the group is left (children that outlived their parent included), then the reaping.
void StopGroup(pid_t pid, bool alone)
{
    const pid_t target = alone ? pid : -pid;
    kill(target, SIGTERM);
    for (int waited = 0; waited < kTermGraceMs && Peek(pid) == ChildState::kRunning; waited += 5)
        usleep(5000);
    kill(target, SIGKILL);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
}

// In the child, before exec: reports errno to the parent and ends.
[[noreturn]] void ChildFail(int reportFd)
{
    int e = errno;
    [[maybe_unused]] ssize_t n = write(reportFd, &e, sizeof(e));
    _exit(127);
}

// In the child: descriptors as the RunSpec asks, then the clean state (or only the standard
// descriptors for a plain child). Only async-signal-safe calls between fork and exec.
[[noreturn]] void Child(const RunSpec &spec, char *const *argv, char *const *envp, int inFd, int outFd,
                        int errFd, int reportFd)
{
    // Everything moves above 9 first, so that no dup2 below overwrites another's source,
    // whatever numbers the caller's descriptors had.
    int report = fcntl(reportFd, F_DUPFD_CLOEXEC, 10);
    if (report < 0)
        _exit(127);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        ChildFail(report);
    int in = fcntl(inFd >= 0 ? inFd : null, F_DUPFD_CLOEXEC, 10);
    int out = fcntl(outFd >= 0 ? outFd : null, F_DUPFD_CLOEXEC, 10);
    int err = fcntl(errFd >= 0 ? errFd : spec.errToOut && outFd >= 0 ? outFd : null, F_DUPFD_CLOEXEC, 10);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        ChildFail(report);
    if (!spec.plainChild) {
        // The report descriptor goes to 3 and everything above it is closed: lock files,
        // the caller's descriptors, the pipes' other ends.
        if (dup2(report, 3) < 0)
            ChildFail(report);
        report = 3;
        fcntl(report, F_SETFD, FD_CLOEXEC);
        close_range(4, ~0U, 0);
        // A session of its own: no terminal, and a process group a stop reaches whole.
        if (!spec.keepGroup && setsid() < 0)
            ChildFail(report);
        if (!spec.dir.empty() && chdir(spec.dir.c_str()) != 0)
            ChildFail(report);
    } else {
        for (int fd : {null, in, out, err})
            close(fd);
        if (spec.timeoutMs > 0 && !spec.detach && setpgid(0, 0) != 0)
            ChildFail(report);
    }
    if (spec.detach) {
        // The middle child leaves at once: the program it forks belongs to init.
        if ((spec.plainChild || spec.keepGroup) && setsid() < 0)
            ChildFail(report);
        const pid_t program = fork();
        if (program < 0)
            ChildFail(report);
        if (program > 0)
            _exit(0);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (spec.body) {
        // Closing the report tells the caller the child runs. A plain child still holds the
        // first copy too, unless a standard descriptor took its number.
        if (spec.plainChild && reportFd > 2)
            close(reportFd);
        close(report);
        int status = 1;
        try {
            status = spec.body();
        } catch (...) {
        }
        _exit(status);
    }
    const char *file = spec.program.empty() ? argv[0] : spec.program.c_str();
    if (spec.searchPath)
        envp == nullptr ? execvp(file, argv) : execvpe(file, argv, envp);
    else
        execve(file, argv, envp != nullptr ? envp : environ);
    ChildFail(report);
}

// Writes to the input pipe without the caller dying of SIGPIPE when the program has
// stopped reading: the signal is held back and, when this write raised it, taken away.
ssize_t WriteNoSigpipe(int fd, const char *data, std::size_t size)
{
    sigset_t pipeSet, old, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t w = write(fd, data, size);
    int e = errno;
    if (w < 0 && e == EPIPE && !wasPending) {
        timespec zero{};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = e;
    return w;
}

// Reads what is there into text (up to max bytes kept, the rest read away); closes the
// pipe at its end.
void Drain(UniqueFd &fd, std::string &text, std::size_t max)
{
    char buf[8192];
    ssize_t rd = read(fd.get(), buf, sizeof(buf));
    if (rd < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (rd <= 0) {
        fd.reset();
        return;
    }
    std::size_t room = max > text.size() ? max - text.size() : 0;
    text.append(buf, static_cast<std::size_t>(rd) < room ? static_cast<std::size_t>(rd) : room);
}

}  // namespace

RunResult Run(const RunSpec &spec)
{
    RunResult result;
    if (!spec.body && (spec.argv.empty() || (spec.argv[0].empty() && spec.program.empty()))) {
        result.error = EINVAL;
        return result;
    }
    if (spec.out == RunOut::kFd && spec.outFd < 0) {
        result.error = EBADF;
        return result;
    }
    const bool noWait = spec.noWait || spec.detach;
    const bool capture = spec.out == RunOut::kCapture && !noWait;
    const bool captureErr = spec.captureErr && !noWait;
    const bool feed = spec.input != nullptr && !noWait;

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
    UniqueFd inRd, inWr, outRd, outWr, errRd, errWr, stderrRd, stderrWr, outFile;
    if (spec.out == RunOut::kFile) {
        // A file in "/tmp" that someone else could have placed is never written through.
        const bool inTmp = spec.outPath.rfind("/tmp/", 0) == 0;
        int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (inTmp ? O_EXCL : O_TRUNC);
        outFile.reset(open(spec.outPath.c_str(), flags, 0600));
        if (!outFile) {
            result.error = errno;
            return result;
        }
    }
    if (captureErr) {
        if (pipe2(p, O_CLOEXEC) != 0) {
            result.error = errno;
            return result;
        }
        stderrRd.reset(p[0]);
        stderrWr.reset(p[1]);
    }
    if (feed) {
        if (pipe2(p, O_CLOEXEC) != 0) {
            result.error = errno;
            return result;
        }
        inRd.reset(p[0]);
        inWr.reset(p[1]);
    }
    if (capture) {
        if (pipe2(p, O_CLOEXEC) != 0) {
            result.error = errno;
            return result;
        }
        outRd.reset(p[0]);
        outWr.reset(p[1]);
    }
    // Tells a failed exec apart from a program that exited 127.
    if (pipe2(p, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    errRd.reset(p[0]);
    errWr.reset(p[1]);

    std::optional<WaitableChildren> waitable;
    if (!spec.keepSigchld)
        waitable.emplace();
    int childOut = capture                       ? outWr.get()
                   : spec.out == RunOut::kFd   ? spec.outFd
                   : spec.out == RunOut::kFile ? outFile.get()
                                               : -1;
    pid_t pid = fork();
    if (pid < 0) {
        result.error = errno;
        return result;
    }
    if (pid == 0)
        Child(spec, argv.data(), spec.env != nullptr ? envp.data() : nullptr, feed ? inRd.get() : -1, childOut,
              captureErr ? stderrWr.get() : -1, errWr.get());
    result.pid = pid;
    inRd.reset();
    outWr.reset();
    errWr.reset();
    stderrWr.reset();
    outFile.reset();

    // The report pipe closes on exec: by then the child's session and group exist, so a
    // stop later reaches the whole group.
    int execErr = 0;
    ssize_t got;
    while ((got = read(errRd.get(), &execErr, sizeof(execErr))) < 0 && errno == EINTR) {
    }
    errRd.reset();
    if (got == static_cast<ssize_t>(sizeof(execErr)) || spec.detach) {
        // A detached program's middle child has ended (or ends now) either way.
        int st = 0;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
    if (spec.detach)
        result.pid = -1;
    if (got == static_cast<ssize_t>(sizeof(execErr))) {
        result.error = execErr;
        return result;  // kNotStarted
    }
    if (spec.detach) {
        result.end = RunEnd::kStarted;
        return result;
    }
    if (noWait) {
        result.end = RunEnd::kStarted;
        return result;
    }

    const long long start = NowMs();
    const long long deadline = spec.timeoutMs > 0 ? start + spec.timeoutMs : -1;
    const int tickMs = spec.tickMs > 0 ? spec.tickMs : 1000;
    long long nextTick = start;
    // A descriptor that becomes readable when the child ends; without one (old kernels)
    // the loop looks every 20 ms.
    UniqueFd childFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    std::size_t fed = 0;
    if (inWr)
        fcntl(inWr.get(), F_SETFL, O_NONBLOCK);
    if (inWr && spec.input->empty())
        inWr.reset();

    // Feeds the input, drains the output and watches the child together: a program that
    // writes more than a pipe holds while it still reads must not block either side.
    bool ended = false;
    for (;;) {
        if (!ended) {
            ChildState state = Peek(pid);
            if (state == ChildState::kLost) {
                result.end = RunEnd::kLost;
                return result;
            }
            ended = state == ChildState::kEnded;
        }
        // Whatever the program left behind is not fed.
        if (ended)
            inWr.reset();
        if (ended && !inWr && !outRd && !stderrRd)
            break;
        long long now = NowMs();
        if (deadline >= 0 && now >= deadline) {
            if (ended)
                break;  // output held open by what the program left behind: no more waiting
            StopGroup(pid, spec.keepGroup && !spec.plainChild);
            result.end = RunEnd::kTimedOut;
            return result;
        }
        if (spec.onTick && !ended && now >= nextTick) {
            spec.onTick();
            nextTick = now + tickMs;
            now = NowMs();
        }

        pollfd fds[4];
        int n = 0;
        int inAt = -1, outAt = -1, errAt = -1;
        if (inWr) {
            inAt = n;
            fds[n++] = {inWr.get(), POLLOUT, 0};
        }
        if (outRd) {
            outAt = n;
            fds[n++] = {outRd.get(), POLLIN, 0};
        }
        if (stderrRd) {
            errAt = n;
            fds[n++] = {stderrRd.get(), POLLIN, 0};
        }
        if (!ended && childFd)
            fds[n++] = {childFd.get(), POLLIN, 0};
        long long wait = -1;
        if (deadline >= 0)
            wait = deadline - now;
        if (spec.onTick && !ended && (wait < 0 || nextTick - now < wait))
            wait = nextTick - now;
        if (!ended && !childFd && (wait < 0 || wait > 20))
            wait = 20;
        int r = poll(fds, static_cast<nfds_t>(n), static_cast<int>(wait));
        if (r < 0 && errno != EINTR) {
            // Nothing left to watch with: stop it rather than wait unbounded and blind.
            StopGroup(pid, spec.keepGroup && !spec.plainChild);
            result.end = RunEnd::kLost;
            return result;
        }
        if (r <= 0)
            continue;
        if (inAt >= 0 && fds[inAt].revents != 0) {
            ssize_t w = WriteNoSigpipe(inWr.get(), spec.input->data() + fed, spec.input->size() - fed);
            if (w > 0)
                fed += static_cast<std::size_t>(w);
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || fed == spec.input->size())
                inWr.reset();
        }
        if (outAt >= 0 && fds[outAt].revents != 0)
            Drain(outRd, result.out, spec.maxOut);
        if (errAt >= 0 && fds[errAt].revents != 0)
            Drain(stderrRd, result.err, spec.maxOut);
    }
    inWr.reset();
    outRd.reset();
    stderrRd.reset();
    Reap(pid, result);
    return result;
}

}  // namespace tarv::proc
