#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "common/log.h"
#include "proc_internal.h"
#include "tarv/proc.h"

int TLIBCProcForkNoWaitChild(void)
{
    tarv::proc::WaitableChildren waitable;
    pid_t middle = fork();
    if (middle < 0)
        return -1;
    if (middle > 0) {
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
        return 1;
    }
    pid_t grandchild = fork();
    if (grandchild < 0) {
        TARV_LOG(LOG_ERR, "Failed to fork(). errno=[%d/%m]", errno);
        _exit(-1);
    }
    if (grandchild > 0)
        _exit(0);
    tarv::proc::NullStdio();
    // By now the middle child has exited, so we belong to init and nobody waits for us.
    sleep(1);
    return 0;
}
