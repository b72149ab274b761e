/*
 * Closes the gaps of removed items while keeping the order; only their 4-byte entries become free,
 * not their string bytes.
 */
#include "list_internal.h"

using namespace tarv::list;

void TLIBCSzListCompact(TLIBSZLIST *list)
{
    if (list == nullptr) {
        return;
    }
    int kept = 0;
    for (int i = 0; i < list->nItem; ++i) {
        if (!IsRemoved(list, i)) {
            // kept never passes i, so no entry is overwritten before it is read.
            list->offItem[kept++] = list->offItem[i];
        }
    }
    list->cbFree += 4 * (list->nItem - kept);
    list->nItem = kept;
}
