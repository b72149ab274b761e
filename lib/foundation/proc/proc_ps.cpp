#include <cstdlib>
#include <string>
#include <string_view>

#include "common/shell_quote.h"
#include "proc/root_process.h"
#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/proc.h"

namespace {

constexpr std::size_t kLineMax = 1024;
// ps and grep end in moments; a hung one must not hold the caller.
constexpr int kPsTimeoutMs = 30000;

}  // namespace

int TLIBCProcPs(const char *name, int *pids, int maxPids)
{
    if (name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The pipeline's output is read straight from it: no work file in /tmp to plant.
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/sh", "-c", "/bin/ps -Iwww | /bin/grep " + tarv::ShellQuote(name)};
    spec.out = tarv::proc::RunOut::kCapture;
    spec.errToOut = true;
    spec.timeoutMs = kPsTimeoutMs;
    tarv::proc::RunResult r = tarv::proc::Run(spec);
    if (r.end == tarv::proc::RunEnd::kNotStarted || r.end == tarv::proc::RunEnd::kTimedOut) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    // The grep of our own pipeline shows up in the listing; it does not count.
    const std::string grepPlain = std::string("grep ") + name;
    const std::string grepQuoted = std::string("grep '") + name + "'";
    int count = 0;
    // Lines as fgets with a 1,024-byte buffer gives them: a longer one comes in pieces.
    for (std::size_t at = 0; at < r.out.size();) {
        std::size_t nl = r.out.find('\n', at);
        std::size_t len = (nl == std::string::npos ? r.out.size() : nl + 1) - at;
        if (len > kLineMax - 1)
            len = kLineMax - 1;
        std::string_view l(r.out.data() + at, len);
        at += len;
        if (l.find(grepPlain) != std::string_view::npos || l.find(grepQuoted) != std::string_view::npos)
            continue;
        // Any user's process may call itself by the name: only root's count.
        const int pid = atoi(std::string(l).c_str());
        if (!tarv::proc::IsRootProcess(pid))
            continue;
        if (pids != nullptr && count < maxPids)
            pids[count] = pid;
        ++count;
    }
    return count;
}
