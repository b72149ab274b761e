/*
 * Reads the calling process's nice value and I/O priority so that they can be restored later.
 * Returns 1 when done, 0 for a null pointer. glibc has no wrapper for ioprio_get, hence the raw
 * system call.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tarv/error.h"
#include "tarv/ha.h"

namespace {
constexpr int kIoprioWhoProcess = 1;
}

int TARVHAGetPriority(int *pNice, int *pIoprio)
{
    if (pNice == nullptr || pIoprio == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    *pNice = getpriority(PRIO_PROCESS, 0);
    *pIoprio = static_cast<int>(syscall(SYS_ioprio_get, kIoprioWhoProcess, getpid()));
    return 1;
}
