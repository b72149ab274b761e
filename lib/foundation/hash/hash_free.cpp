/*
 * Releases a hash with one free, as its strings share the block.
 */
#include <cstdlib>

#include "tarv/hash.h"

void TLIBCSzHashFree(TLIBSZHASH *hash)
{
    free(hash);
}
