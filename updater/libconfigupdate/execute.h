// The bound on a shell command of UPDTExecute.
#ifndef UPDATER_EXECUTE_H
#define UPDATER_EXECUTE_H

namespace updt {

// One hour: far longer than any copy, move or decompression of a patch needs.
constexpr unsigned kExecuteTimeoutSec = 3600;

// Sets the bound for later calls and returns the previous one (tests shorten it).
unsigned ExecuteTimeoutSet(unsigned seconds);

}  // namespace updt

#endif
