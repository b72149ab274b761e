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
// Where ps -I puts a process's command line: PID USER VSZ STAT COMMAND.
constexpr std::size_t kCommandField = 4;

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

// Whether the ps listing shows a process of that name.
int Running(const char *name)
{
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/ps", "-I"};
    spec.out = tarv::proc::RunOut::kCapture;
    spec.timeoutMs = kPsTimeoutMs;
    const tarv::proc::RunResult r = tarv::proc::Run(spec);
    if (r.end == tarv::proc::RunEnd::kNotStarted || r.end == tarv::proc::RunEnd::kTimedOut)
        return 0;
    std::size_t field = kCommandField;
    std::string_view rest(r.out);
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        const std::vector<std::string_view> words = Words(line);
        if (words.empty())
            continue;
        // A header line says where the command line stands.
        if (words[0] == "PID") {
            field = words.size() - 1;
            continue;
        }
        // Any user's process may call itself by the name: only root's count.
        if (words.size() > field && Named(words[field], name) &&
            tarv::proc::IsRootProcess(atoi(std::string(words[0]).c_str())))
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
