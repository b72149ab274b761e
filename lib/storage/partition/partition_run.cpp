/*
 * Runs a prepared command, with its output sent to a file on request, and joins argument lists
 * into one printable line.
 */
#include <syslog.h>

#include <cerrno>

#include "common/fd.h"
#include "common/log.h"
#include "partition_internal.h"
#include "proc/run.h"

namespace tarv::partition {

int RunSfdisk(const std::vector<std::string> &argv, const char *outFile, bool append)
{
    // Must outlive RunStatus, which borrows the raw descriptor; without outFile it stays empty and
    // -1 is passed.
    tarv::UniqueFd out;
    if (outFile != nullptr) {
        out.reset(tarv::proc::OpenOutputFile(outFile, append));
        if (!out) {
            TARV_LOG(LOG_ERR, "Failed to open %s, errno=%d", outFile, errno);
            return -1;
        }
    }
    return tarv::proc::RunStatus(argv, out ? out.get() : -1);
}

std::string JoinArgs(const std::vector<std::string> &argv)
{
    std::string line;
    for (const std::string &a : argv)
        line += (line.empty() ? "" : " ") + a;
    return line;
}

}  // namespace tarv::partition
