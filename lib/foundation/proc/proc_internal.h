// Pieces the process runners share (private to lib/proc).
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

}  // namespace tarv::proc

#endif
