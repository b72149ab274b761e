/*
 * Sets the calling process's nice value and I/O priority. Only the outcome of the I/O priority
 * call is returned.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "tarv/ha.h"

namespace {
constexpr int kIoprioWhoProcess = 1;
}

int TARVHASetPriority(int nice, int ioprio)
{
    setpriority(PRIO_PROCESS, 0, nice);
    return static_cast<int>(syscall(SYS_ioprio_set, kIoprioWhoProcess, getpid(), ioprio));
}
