/*
 * Finds a host's model row by the name UniqueGet returns. The result is NULL during error handling
 * or when that state is unreadable.
 */
#include "ebox_internal.h"

namespace tarv {

const EBoxModel *EBoxHostModelGet(EBOX_HANDLE *h)
{
    if (h == nullptr)
        return nullptr;
    if (h->ops.ErrorProcessGet != nullptr) {
        int inErrorHandling = 0;
        if (!h->ops.ErrorProcessGet(h, &inErrorHandling) || inErrorHandling)
            return nullptr;
    }
    if (h->ops.UniqueGet == nullptr)
        return nullptr;
    return EBoxModelByName(h->ops.UniqueGet(h));
}

}  // namespace tarv
