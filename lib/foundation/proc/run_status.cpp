#include <fcntl.h>

#include "proc/run.h"

namespace tarv::proc {

int RunStatus(const std::vector<std::string> &argv, int outFd)
{
    if (argv.empty())
        return -1;
    RunSpec spec;
    spec.argv = argv;
    spec.plainChild = true;
    if (outFd >= 0) {
        spec.out = RunOut::kFd;
        spec.outFd = outFd;
        spec.errToOut = true;
    }
    return Run(spec).StatusOrFail();
}

int OpenOutputFile(const char *path, bool append)
{
    return open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
}

}  // namespace tarv::proc
