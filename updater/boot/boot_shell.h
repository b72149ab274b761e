// Shell lines of the boot stage.
#ifndef UPDATER_BOOT_SHELL_H
#define UPDATER_BOOT_SHELL_H

#include <string>

#include "common/shell_quote.h"

namespace updt {

// Runs a command line through the shell; true when it exited with status 0.
bool Shell(const std::string &cmd);

// A path of the boot stage, quoted to stay one word.
inline std::string Q(const std::string &path) { return tarv::ShellQuote(path); }

}  // namespace updt

#endif
