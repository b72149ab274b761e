/*
 * Wraps the general process runner for callers that want only a tool's output, reducing its many
 * end states to three.
 */
#include "common/run_output.h"

#include "proc/run.h"

namespace tarv {

RunEnd RunForOutput(const std::vector<std::string> &argv, std::string &out, std::size_t maxOut,
                    int timeoutMs, int &status)
{
    out.clear();
    // The status stays -1 unless the program exited by itself.
    status = -1;
    if (argv.empty())
        return RunEnd::kFailed;
    proc::RunSpec spec;
    spec.argv = argv;
    spec.out = proc::RunOut::kCapture;
    spec.maxOut = maxOut;
    spec.dir.clear();
    // No time at all is the shortest bound, not none.
    spec.timeoutMs = timeoutMs > 0 ? timeoutMs : 1;
    proc::RunResult r = proc::Run(spec);
    // The output is handed over before the end state is examined, so a timed-out run still
    // delivers what was captured.
    out = std::move(r.out);
    if (r.end == proc::RunEnd::kTimedOut)
        return RunEnd::kTimedOut;
    if (r.end != proc::RunEnd::kExited)
        return RunEnd::kFailed;
    status = r.status;
    return RunEnd::kExited;
}

}  // namespace tarv
