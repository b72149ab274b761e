/*
 * Forks the process and returns as fork() does, the child with "/dev/null" on descriptors 0 to 2.
 */
#include <syslog.h>
#include <unistd.h>

#include "proc_internal.h"
#include "tarv/proc.h"

int TLIBCProcFork(void)
{
    pid_t pid = fork();
    if (pid < 0) {
        syslog(LOG_ERR, "%s:%d fork error, errno=%m", __FILE_NAME__, __LINE__);
        return -1;
    }
    if (pid == 0)
        tarv::proc::NullStdio();
    return pid;
}
