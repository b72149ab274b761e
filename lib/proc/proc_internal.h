// Pieces the process runners share.
#ifndef TARV_LIB_PROC_INTERNAL_H
#define TARV_LIB_PROC_INTERNAL_H

#include <signal.h>
#include <sys/types.h>

namespace tarv::proc {

// While alive, a child of ours can be waited for: SIGCHLD is neither ignored nor set to
// reap children by itself. The old action comes back afterwards.
class WaitableChildren {
public:
    WaitableChildren();
    ~WaitableChildren();
    WaitableChildren(const WaitableChildren &) = delete;
    WaitableChildren &operator=(const WaitableChildren &) = delete;

private:
    struct sigaction old_ {};
    bool changed_ = false;
};

// In a child after fork: "/dev/null" on descriptors 0 to 2.
void NullStdio();

// In a child after fork: the clean state every started program gets: "/dev/null" on
// 0 to 2, no lock files and no other inherited descriptor, its own session, "/".
void BecomeCleanChild();

// Waits for the child, retrying on signals; its exit status, or -1 when it did not exit
// normally or could not be waited for (with setError, the error record then holds 0x2A00).
int WaitExitStatus(pid_t pid, bool setError = true);

}  // namespace tarv::proc

#endif
