#include "proc/run.h"
#include "tarv/lock.h"
#include "wins_internal.h"

namespace tarv::wins {

bool StartDetached(void (*body)(void *), void *arg)
{
    proc::RunSpec spec;
    spec.body = [&] {
        TLIBCFileLockCloseAll();
        try {
            body(arg);
        } catch (...) {
        }
        return 0;
    };
    // Like a fork, the worker keeps the caller's other descriptors and directory; its
    // standard descriptors are "/dev/null".
    spec.plainChild = true;
    spec.keepSigchld = true;
    spec.detach = true;
    return proc::Run(spec).end == proc::RunEnd::kStarted;
}

}  // namespace tarv::wins
