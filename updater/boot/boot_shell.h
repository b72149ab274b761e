// Command texts of the boot stage, as its log lines show them.
#ifndef UPDATER_BOOT_SHELL_H
#define UPDATER_BOOT_SHELL_H

#include <string>

#include "common/shell_quote.h"

namespace updt {

// A path of the boot stage, quoted to stay one word.
inline std::string Q(const std::string &path) { return tarv::ShellQuote(path); }

}  // namespace updt

#endif
