/*
 * Allocates a hash with kInitialSlots slots, raising small data sizes to kMinData.
 */
#include <algorithm>

#include "hash_internal.h"

TLIBSZHASH *TLIBCSzHashAlloc(int size)
{
    return tarv::hash::Allocate(tarv::hash::kInitialSlots, std::max(size, tarv::hash::kMinData));
}
