#include "proc/pid_signal.h"

#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/proc.h"

namespace tarv::proc {

bool SignalDaemonByPidFile(const char *path, int sig)
{
    // A FIFO in its place would hold the reader; anything but a file holds no pid.
    if (path == nullptr || TLIBCFileExist(path) != 1 || TLIBCProcReadPidFile(path) <= 1) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return false;
    }
    return TLIBCProcSignalByPidFile(path, sig) == 0;
}

}  // namespace tarv::proc
