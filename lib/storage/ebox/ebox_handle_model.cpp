/*
 * Finds a handle's model by the Unique key, read from its info file on each call; null means no
 * handle, no key or no match in the family.
 */
#include "ebox_internal.h"

namespace tarv {

const EBoxModel *EBoxHandleModel(EBOX_HANDLE *h, EBoxFamily family)
{
    if (h == nullptr)
        return nullptr;
    char unique[32];
    if (!EBoxInfoKeyGet("Unique", h->szInfoPath, unique, sizeof(unique)))
        return nullptr;
    return EBoxModelByUnique(unique, family);
}

}  // namespace tarv
