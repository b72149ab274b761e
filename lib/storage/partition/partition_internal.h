// The built-in layout table of the partition module.
#ifndef TARV_LIB_PARTITION_INTERNAL_H
#define TARV_LIB_PARTITION_INTERNAL_H

#include <string>
#include <vector>

#include "tarv/partition.h"

namespace tarv::partition {

constexpr int kLayoutCount = 11;
// In table order; PartitionLayoutFind gives indexes into it.
extern const PARTITION_LAYOUT kLayouts[kLayoutCount];

// 1 on models whose "support_buildin_storage" factory default is "yes", else 0.
int BuiltinStorage();

constexpr const char kSfdisk[] = "/sbin/sfdisk";

// Runs the tool with its output on "/dev/null", or appended to / written over the named
// file (opened without following a link). The exit status, or -1.
int RunSfdisk(const std::vector<std::string> &argv, const char *outFile = nullptr, bool append = false);

// The argument vector as one line, for the log.
std::string JoinArgs(const std::vector<std::string> &argv);

}  // namespace tarv::partition

#endif
