#include <string>

#include "common/shell_quote.h"
#include "proc/run.h"
#include "tarv/proc.h"

namespace {

constexpr std::size_t kLineMax = 1024;
// ps and grep end in moments; a hung one must not hold the caller.
constexpr int kPsTimeoutMs = 30000;

}  // namespace

int TLIBCProcNameIsRunning(const char *name)
{
    if (name == nullptr)
        return 0;
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/sh", "-c", "/bin/ps -I | /bin/grep " + tarv::ShellQuote(name) + " | /bin/grep -v grep"};
    spec.out = tarv::proc::RunOut::kCapture;
    spec.timeoutMs = kPsTimeoutMs;
    tarv::proc::RunResult r = tarv::proc::Run(spec);
    if (r.end == tarv::proc::RunEnd::kNotStarted || r.end == tarv::proc::RunEnd::kTimedOut || r.out.empty())
        return 0;
    // The first line, as far as a 1,024-byte line buffer holds it.
    std::string line = r.out.substr(0, r.out.find('\n'));
    if (line.size() > kLineMax - 1)
        line.resize(kLineMax - 1);
    return line.find(name) != std::string::npos ? 1 : 0;
}
