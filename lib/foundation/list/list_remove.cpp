/*
 * Takes entries out of the offset array without moving any string; Pop and Shift are Remove at the
 * last and first index.
 */
#include <cstring>

#include "list_internal.h"
#include "tarv/error.h"

using namespace tarv::list;

char *TLIBCSzListRemove(TLIBSZLIST *list, int index)
{
    if (list == nullptr || list->nItem <= 0 || index < 0 || index >= list->nItem) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    // The string stays where it is until the list grows or is reset.
    char *s = StrAt(list, index);
    memmove(&list->offItem[index], &list->offItem[index + 1],
            sizeof(uint32_t) * static_cast<size_t>(list->nItem - index - 1));
    list->nItem -= 1;
    // Only the 4-byte entry becomes free again; the string's bytes are not counted.
    list->cbFree += 4;
    return s;
}

char *TLIBCSzListPop(TLIBSZLIST *list)
{
    if (list == nullptr || list->nItem <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    return TLIBCSzListRemove(list, list->nItem - 1);
}

char *TLIBCSzListShift(TLIBSZLIST *list)
{
    // Remove's own checks cover a null or empty list.
    return TLIBCSzListRemove(list, 0);
}
