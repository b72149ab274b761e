#include "proc/run.h"

namespace tarv::proc {

RunResult RunForOutput(const std::vector<std::string> &argv, std::size_t maxOut, int timeoutMs)
{
    RunSpec spec;
    spec.argv = argv;
    spec.out = RunOut::kCapture;
    spec.maxOut = maxOut;
    spec.dir.clear();
    // No time at all is the shortest bound, not none.
    spec.timeoutMs = timeoutMs > 0 ? timeoutMs : 1;
    return Run(spec);
}

}  // namespace tarv::proc
