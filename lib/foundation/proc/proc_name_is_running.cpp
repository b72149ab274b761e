#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.h"
#include "proc/root_process.h"
#include "proc/run.h"
#include "tarv/proc.h"

namespace {

// ps ends in moments; a hung one must not hold the caller.
constexpr int kPsTimeoutMs = 30000;

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
        const std::size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        at = end;
    }
    return words;
}

// A process's own name is its program (the first word of its command line), by its path or
// its base name; a name elsewhere in the line (an argument, part of a longer name) is not it.
bool Named(std::string_view program, std::string_view name)
{
    if (program == name)
        return true;
    const std::size_t slash = program.rfind('/');
    return slash != std::string_view::npos && program.substr(slash + 1) == name;
}

// Whether the ps listing shows a process of that name. The listing only names the pids
// (at the start of its lines; a header line names none): whether a process is root's and
// runs under the name is its own answer, since any user's arguments can hold a newline
// followed by a line of their choosing.
int Running(const char *name)
{
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/ps", "-I"};
    spec.out = tarv::proc::RunOut::kCapture;
    spec.timeoutMs = kPsTimeoutMs;
    const tarv::proc::RunResult r = tarv::proc::Run(spec);
    if (r.end == tarv::proc::RunEnd::kNotStarted || r.end == tarv::proc::RunEnd::kTimedOut)
        return 0;
    std::string_view rest(r.out);
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        const std::vector<std::string_view> words = Words(line);
        if (words.empty())
            continue;
        tarv::proc::ProcessSeen seen;
        if (!tarv::proc::ProcessRead(atoi(std::string(words[0]).c_str()), seen) || !seen.root)
            continue;
        const std::vector<std::string_view> command = Words(seen.command);
        if (!command.empty() && Named(command[0], name))
            return 1;
    }
    return 0;
}

}  // namespace

int TLIBCProcNameIsRunning(const char *name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    return tarv::OrOutOfMemory(0, [&] { return Running(name); });
}
