// The built-in layout table of the partition module.
#ifndef TARV_LIB_PARTITION_INTERNAL_H
#define TARV_LIB_PARTITION_INTERNAL_H

#include "tarv/partition.h"

namespace tarv::partition {

constexpr int kLayoutCount = 11;
// In table order; PartitionLayoutFind gives indexes into it.
extern const PARTITION_LAYOUT kLayouts[kLayoutCount];

// 1 on models whose "support_buildin_storage" factory default is "yes", else 0.
int BuiltinStorage();

}  // namespace tarv::partition

#endif
