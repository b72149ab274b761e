/*
 * Resizes a block like realloc, but frees the old one on failure, so callers may overwrite their
 * only pointer.
 */
#include <cstdlib>

#include "tarv/str.h"

void *TLIBCReallocf(void *p, size_t size)
{
    if (size == 0) {
        free(p);
        return nullptr;
    }
    void *grown = realloc(p, size);
    if (grown == nullptr) {
        free(p);
    }
    return grown;
}
