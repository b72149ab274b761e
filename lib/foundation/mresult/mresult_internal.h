#ifndef TARV_LIB_MRESULT_INTERNAL_H
#define TARV_LIB_MRESULT_INTERNAL_H

#include <cstddef>

#include "tarv/mresult.h"

namespace tarv {
// The header before the codes, as the block's size rules count it.
constexpr std::size_t kMResultHeader = 16;
constexpr std::size_t kMResultInitialSize = 80;
}  // namespace tarv

#endif
