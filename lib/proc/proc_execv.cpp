#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>

#include "proc_internal.h"
#include "tarv/proc.h"

int TLIBCExecv(const char *path, char *const argv[], int blWait)
{
    if (path == nullptr || argv == nullptr)
        return -1;
    tarv::proc::WaitableChildren waitable;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        tarv::proc::NullStdio();
        execv(path, argv);
        // Not started: end abnormally so the caller sees a failure, without a core file.
        prctl(PR_SET_DUMPABLE, 0);
        abort();
    }
    if (!blWait)
        return 0;
    return tarv::proc::WaitExitStatus(pid, false);
}
