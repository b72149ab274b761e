/*
 * Forks a child with "/dev/null" as its standard descriptors; the parent gets its pid.
 */
#include <syslog.h>
#include <unistd.h>

#include "common/log.h"
#include "proc_internal.h"
#include "tarv/proc.h"

int TLIBCProcFork(void)
{
    pid_t pid = fork();
    if (pid < 0) {
        TARV_LOG(LOG_ERR, "fork error, errno=%m");
        return -1;
    }
    if (pid == 0)
        tarv::proc::NullStdio();
    return pid;
}
