// The bound on the programs of the update's stages, and the runner that keeps it.
#ifndef UPDATER_EXECUTE_H
#define UPDATER_EXECUTE_H

#include <string>
#include <vector>

#include "proc/run.h"

namespace updt {

// One hour: far longer than any copy, move or decompression of a patch needs.
constexpr unsigned kExecuteTimeoutSec = 3600;

// Sets the bound for later calls and returns the previous one (tests shorten it).
unsigned ExecuteTimeoutSet(unsigned seconds);

// Runs a program of the update within that bound, in dir (empty: the caller's
// directory); one that overstays is stopped with its whole process group and logged with
// the command text. Programs given names relative to the patch directory run there.
tarv::proc::RunResult RunBounded(tarv::proc::RunSpec spec, const std::string &command, const std::string &dir = {});

// The same for a plain argument vector, output and errors to "/dev/null"; true when it
// exited with status 0.
bool RunTool(const std::vector<std::string> &argv, const std::string &dir = {});

}  // namespace updt

#endif
