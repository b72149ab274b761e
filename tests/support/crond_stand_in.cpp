/*
 * Forks a child that takes SIGHUP and SIGTERM through sigwait and turns each hang-up it takes into
 * one byte on a pipe, which Hups counts from the parent's end. The destructor ends and reaps that
 * child.
 */
#include "crond_stand_in.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvtest {

Crond::Crond()
{
    int p[2];
    if (pipe(p) != 0)
        return;
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, &old);  // blocked before the child can be signalled
    pid_ = fork();
    if (pid_ == 0) {
        close(p[0]);
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0 || sig != SIGHUP)
                _exit(0);
            if (write(p[1], "h", 1) != 1)
                _exit(1);
        }
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // Only the child now holds a write end, so its exit gives end of file and Hups returns.
    close(p[1]);
    fd_ = p[0];
}

Crond::~Crond()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0)
        close(fd_);
}

int Crond::Hups(int firstMs)
{
    int n = 0;
    // The long wait covers only the first read; after that, 300 ms of quiet ends the count.
    for (int wait = firstMs;; wait = 300) {
        pollfd pfd{fd_, POLLIN, 0};
        if (poll(&pfd, 1, wait) <= 0)
            return n;
        char buf[16];
        const ssize_t got = read(fd_, buf, sizeof(buf));
        if (got <= 0)
            return n;
        n += static_cast<int>(got);
    }
}

}  // namespace tarvtest
