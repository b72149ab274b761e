/*
 * Treats the list as keys followed by their values and returns the item after the first match; a
 * key in last place gives null.
 */
#include <cstring>

#include "tarv/usb.h"

const char *USBTokenValueGet(TLIBSZLIST *pList, const char *szKey)
{
    if (pList == nullptr || szKey == nullptr)
        return nullptr;
    for (int i = 0; i + 1 < pList->nItem; ++i) {
        const char *item = TLIBCSzListGet(pList, i);
        if (item != nullptr && strcmp(item, szKey) == 0)
            return TLIBCSzListGet(pList, i + 1);
    }
    return nullptr;
}
