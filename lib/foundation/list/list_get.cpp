/*
 * Returns a pointer into the list's own block, so growth that frees the block invalidates it; a
 * gap reads as "".
 */
#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

char *TLIBCSzListGet(TLIBSZLIST *list, int index)
{
    if (list == nullptr || index < 0 || index >= list->nItem) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    return StrAt(list, index);
}
