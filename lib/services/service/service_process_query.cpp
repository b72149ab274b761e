#include <cstdlib>
#include <sstream>
#include <string>

#include "proc/root_process.h"
#include "proc/run.h"
#include "service/service_internal.h"
#include "tarv/error.h"

namespace tarv::service {

namespace {

// ps ends in moments; a hung one must not hold the caller.
constexpr int kPsTimeoutMs = 30000;

}  // namespace

int CountProcessesNamed(const char *name)
{
    if (name == nullptr || *name == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/ps", "-Iwww"};
    spec.out = tarv::proc::RunOut::kCapture;
    spec.timeoutMs = kPsTimeoutMs;
    const tarv::proc::RunResult r = tarv::proc::Run(spec);
    if (r.end != tarv::proc::RunEnd::kExited) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    const std::string_view want(name);
    int count = 0;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // "PID USER VSZ STAT COMMAND...": the listing names the pid; what the process runs
        // (its program, the first word) and whether it is root's are its own answer, since
        // any user's arguments can hold a newline followed by a line of their choosing, and
        // any user's process may call itself by the name.
        std::istringstream words(line);
        std::string pid, user, vsz, stat, listed;
        if (!(words >> pid >> user >> vsz >> stat >> listed))
            continue;
        tarv::proc::ProcessSeen seen;
        if (!tarv::proc::ProcessRead(atoi(pid.c_str()), seen) || !seen.root)
            continue;
        const std::string program = seen.command.substr(0, seen.command.find(' '));
        const std::size_t slash = program.rfind('/');
        const std::string_view base =
            slash == std::string::npos ? std::string_view(program) : std::string_view(program).substr(slash + 1);
        if (program == want || base == want)
            ++count;
    }
    return count;
}

std::string GrepLiteral(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '.' || c == '[' || c == ']' || c == '*' || c == '^' || c == '$')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace tarv::service
