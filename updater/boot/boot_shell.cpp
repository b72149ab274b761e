/*
 * Runs a command through the shell; only a zero status is success.
 */
#include <cstdlib>

#include "boot_shell.h"

namespace updt {

bool Shell(const std::string &cmd) { return system(cmd.c_str()) == 0; }

}  // namespace updt
