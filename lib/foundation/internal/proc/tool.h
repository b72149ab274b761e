// The runner for outside tools (and service scripts, proc/service_script.h): a preset of
// tarv::proc::Run that bounds every run, sets the error record for each way a run can fail
// and logs the program's name and outcome, never its arguments or input (they may hold a
// password). Internal to the library.
#ifndef TARV_LIB_PROC_TOOL_H
#define TARV_LIB_PROC_TOOL_H

#include <string>
#include <string_view>
#include <vector>

#include "proc/run.h"

namespace tarv::proc {

// The bound of a run that names none: 10 minutes.
constexpr int kToolTimeoutDefaultMs = 10 * 60 * 1000;
// The bound in force for runs that name none; tests lower it (0 or less restores the default).
int ToolTimeoutDefaultMs();
void SetToolTimeoutDefaultMsForTests(int ms);

enum class ToolOut {
    kNull,     // discarded
    kCapture,  // into RunResult::out
    kFile,     // into ToolSpec::outPath (see RunOut::kFile)
    kAppend,   // standard output and error appended to ToolSpec::outPath (created 0600 when
               // missing, never through a symbolic link); captureErr is then ignored
};

struct ToolSpec {
    std::vector<std::string> argv;  // argv[0]: the program's absolute path
    // The program sees only PATH of the caller's environment; false passes it all.
    bool pathOnly = true;
    // Further "NAME=VALUE" entries of the program's environment: the way to hand a tool a
    // secret it reads from there, which other users cannot read as they can an argument.
    std::vector<std::string> env;
    const std::string *input = nullptr;  // fed on standard input; null gives "/dev/null"
    ToolOut out = ToolOut::kNull;
    std::string outPath;
    bool captureErr = false;  // standard error into RunResult::err (else "/dev/null")
    int timeoutMs = 0;        // 0 or less: ToolTimeoutDefaultMs()
    // The program stays in the caller's process group (see RunSpec::keepGroup).
    bool keepGroup = false;
};

// Runs the program in a clean child (every other descriptor closed, a session of its own
// unless keepGroup, "/" as its directory) and waits for it. RunResult::status is the exit
// status 0..255, or -1 when the program could not be started (error record 0x0700 when it
// does not exist, 0x2A00 otherwise), was killed by a signal or could not be waited for
// (0x2A00), or ran past its bound and was stopped (0x2E00).
RunResult RunTool(const ToolSpec &spec);

// Whether a value from a caller, a file or a peer begins with "-", so that a tool given it
// as an operand would read it as one of its options instead: such a value is refused.
inline bool LooksLikeOption(std::string_view value) { return !value.empty() && value[0] == '-'; }

}  // namespace tarv::proc

#endif
