/*
 * Runs a program as a plain child and returns its outcome as one number, and opens files to
 * truncate or append to for output.
 */
#include <fcntl.h>

#include "file/file_rewrite.h"
#include "proc/run.h"

namespace tarv::proc {

int RunStatus(const std::vector<std::string> &argv, int outFd)
{
    if (argv.empty())
        return -1;
    RunSpec spec;
    spec.argv = argv;
    spec.plainChild = true;
    // A negative outFd leaves the spec's output settings at their defaults.
    if (outFd >= 0) {
        spec.out = RunOut::kFd;
        spec.outFd = outFd;
        spec.errToOut = true;
    }
    return Run(spec).StatusOrFail();
}

int OpenOutputFile(const char *path, bool append)
{
    using tarv::file::OutputOpen;
    return tarv::file::OpenOutput(path, O_WRONLY, append ? OutputOpen::kAppend : OutputOpen::kTruncate, 0644);
}

}  // namespace tarv::proc
