#include <regex.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "common/guard.h"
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
    // The name is grep's pattern (callers escape what grep would read otherwise, "\\[nfsd\\]"),
    // and the process's own command line must match it as the listing's line did.
    regex_t pattern;
    if (regcomp(&pattern, name, REG_NOSUB) != 0)
        return 0;
    tarv::ScopeExit freePattern([&pattern] { regfree(&pattern); });
    // The grep of our own pipeline shows up in the listing; it does not count.
    const std::string grepPlain = std::string("grep ") + name;
    const std::string grepQuoted = std::string("grep '") + name + "'";
    int count = 0;
    std::set<int> counted;
    // A pid is taken from the start of a listing line only, and the rest of a long line is
    // no line of its own. The line only names a candidate: whether it is root's and runs
    // under the name is the process's own answer, since any user's arguments can hold a
    // newline followed by a line of their choosing.
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t nl = r.out.find('\n', at);
        const std::size_t end = nl == std::string::npos ? r.out.size() : nl;
        std::string_view l(r.out.data() + at, std::min(end - at, kLineMax - 1));
        at = nl == std::string::npos ? r.out.size() : nl + 1;
        if (l.find(grepPlain) != std::string_view::npos || l.find(grepQuoted) != std::string_view::npos)
            continue;
        const int pid = atoi(std::string(l).c_str());
        tarv::proc::ProcessSeen seen;
        if (counted.count(pid) != 0 || !tarv::proc::ProcessRead(pid, seen) || !seen.root ||
            regexec(&pattern, seen.command.c_str(), 0, nullptr, 0) != 0)
            continue;
        counted.insert(pid);
        if (pids != nullptr && count < maxPids)
            pids[count] = pid;
        ++count;
    }
    return count;
}
