#include <signal.h>

#include <cerrno>

#include "tarv/proc.h"

int TLIBCProcIsAlive(int pid)
{
    // 0 and negative numbers name process groups, never one process.
    if (pid <= 0)
        return 0;
    return kill(pid, 0) == 0 || errno == EPERM ? 1 : 0;
}
