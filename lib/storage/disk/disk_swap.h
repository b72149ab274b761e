// Steps shared by the two swap-list functions.
#ifndef TARV_LIB_DISK_SWAP_H
#define TARV_LIB_DISK_SWAP_H

#include "tarv/disk.h"

namespace tarv::disk {

inline constexpr int kSwapValueSize = 256;

// The position of an internal disk: 1 with it, 0 for a disk that is not internal, -1 when
// the path cannot be parsed.
int SwapDiskPosition(const char *szDiskPath, int &position);

}  // namespace tarv::disk

#endif
