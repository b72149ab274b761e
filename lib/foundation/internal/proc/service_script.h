// Service scripts of "/usr/tarv/etc/rc.d/": the one way the library runs them.
#ifndef TARV_LIB_PROC_SERVICE_SCRIPT_H
#define TARV_LIB_PROC_SERVICE_SCRIPT_H

#include <string>
#include <vector>

namespace tarv::proc {

constexpr char kServiceScriptDir[] = "/usr/tarv/etc/rc.d/";

// Runs "/usr/tarv/etc/rc.d/<script>" (a script given with an absolute path as it stands)
// with its words as separate arguments: no shell, descriptors 0 to 2 on "/dev/null", only
// PATH in its environment, "/" as its directory, waited for within the tool runner's
// default bound (SetToolTimeoutDefaultMsForTests lowers it). The exit status 0..255, or -1
// when the script could not be started (0x0700 missing, 0x2A00 otherwise), was killed
// (0x2A00) or ran past the bound (0x2E00).
int RunServiceScript(const std::string &script, const std::vector<std::string> &args);

}  // namespace tarv::proc

#endif
