/*
 * Sends a signal to the process a pid file names; the liveness test sends signal 0, which checks
 * the target without delivering anything.
 */
#include <signal.h>

#include "tarv/error.h"
#include "tarv/proc.h"

int TLIBCProcSignalByPidFile(const char *path, int signal)
{
    if (path == nullptr || signal < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int pid = TLIBCProcReadPidFile(path);
    // kill would take 0 or a negative pid for a process group, so neither may reach it.
    if (pid <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (kill(pid, signal) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return -1;
    }
    return 0;
}

int TLIBCProcAliveByPidFile(const char *path) { return TLIBCProcSignalByPidFile(path, 0) == 0 ? 1 : 0; }
