/*
 * Keeps children waitable while a runner needs them, and detaches a child's standard descriptors.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "proc_internal.h"

namespace tarv::proc {

WaitableChildren::WaitableChildren()
{
    if (sigaction(SIGCHLD, nullptr, &old_) != 0)
        return;
    struct sigaction act = old_;
    // sa_handler is meaningful only without SA_SIGINFO.
    bool ignored = !(act.sa_flags & SA_SIGINFO) && act.sa_handler == SIG_IGN;
    if (!(act.sa_flags & SA_NOCLDWAIT) && !ignored)
        return;
    // An ignored SIGCHLD reaps children by itself just like SA_NOCLDWAIT does.
    act.sa_flags &= ~SA_NOCLDWAIT;
    if (ignored)
        act.sa_handler = SIG_DFL;
    // The destructor restores the old action only if this change was made.
    changed_ = sigaction(SIGCHLD, &act, nullptr) == 0;
}

WaitableChildren::~WaitableChildren()
{
    if (changed_)
        sigaction(SIGCHLD, &old_, nullptr);
}

void NullStdio()
{
    int fd = open("/dev/null", O_RDWR);
    if (fd < 0)
        return;
    // If a standard descriptor was closed, open may return 0, 1 or 2 itself; that one stays open.
    for (int i = 0; i < 3; ++i)
        if (fd != i)
            dup2(fd, i);
    if (fd > 2)
        close(fd);
}

}  // namespace tarv::proc
