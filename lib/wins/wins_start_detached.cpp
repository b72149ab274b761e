#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tarv/lock.h"
#include "wins_internal.h"

namespace tarv::wins {

bool StartDetached(void (*body)(void *), void *arg)
{
    const pid_t middle = fork();
    if (middle < 0)
        return false;
    if (middle > 0) {
        // Only the middle child is waited for: it ends at once, and the worker then
        // belongs to init, so that no zombie stays with a long-lived caller.
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        return true;
    }
    setsid();
    if (fork() != 0)
        _exit(0);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2)
            close(null);
    }
    TLIBCFileLockCloseAll();
    try {
        body(arg);
    } catch (...) {
    }
    _exit(0);
}

}  // namespace tarv::wins
