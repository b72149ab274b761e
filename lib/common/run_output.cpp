#include "common/run_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd.h"

namespace tarv {

namespace {

long long NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int LeftMs(long long deadline)
{
    long long left = deadline - NowMs();
    return left > 0 ? static_cast<int>(left) : 0;
}

void KillAndReap(pid_t pid)
{
    kill(pid, SIGKILL);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

RunEnd RunForOutput(const std::vector<std::string> &argv, std::string &out, std::size_t maxOut,
                    int timeoutMs, int &status)
{
    out.clear();
    status = -1;
    if (argv.empty())
        return RunEnd::kFailed;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return RunEnd::kFailed;
    UniqueFd rd(fds[0]), wr(fds[1]);

    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    if (posix_spawn_file_actions_init(&fa) != 0)
        return RunEnd::kFailed;
    // The pipe goes onto descriptor 1 first: it may itself have been given descriptor 0 or 2.
    bool ready = posix_spawn_file_actions_adddup2(&fa, wr.get(), 1) == 0 &&
                 posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                 posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0) == 0;
    pid_t pid = -1;
    int rc = ready ? posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) : -1;
    posix_spawn_file_actions_destroy(&fa);
    wr.reset();
    if (rc != 0)
        return RunEnd::kFailed;

    const long long deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        int left = LeftMs(deadline);
        if (left == 0)
            break;
        pollfd p{rd.get(), POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buf[4096];
        ssize_t n = read(rd.get(), buf, sizeof(buf));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        std::size_t room = maxOut > out.size() ? maxOut - out.size() : 0;
        out.append(buf, static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room);
    }
    rd.reset();

    // The output may end before the program does; its exit is waited for within the
    // same bound.
    for (;;) {
        int st = 0;
        pid_t w = waitpid(pid, &st, WNOHANG);
        if (w == pid) {
            if (!WIFEXITED(st))
                return RunEnd::kFailed;
            status = WEXITSTATUS(st);
            return RunEnd::kExited;
        }
        if (w < 0 && errno != EINTR) {
            if (errno != ECHILD)
                KillAndReap(pid);
            return RunEnd::kFailed;
        }
        if (LeftMs(deadline) == 0) {
            KillAndReap(pid);
            return RunEnd::kTimedOut;
        }
        usleep(2000);
    }
}

}  // namespace tarv
