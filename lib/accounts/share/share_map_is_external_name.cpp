/*
 * Answers 1 for a name whose reserved type has bit 0x8 or 0x10, and for every non-null name when
 * TARVEBoxIsSupport() holds.
 */
#include "tarv/ebox.h"
#include "tarv/share.h"

int ShareMapIsExternalName(const char *szName, int *pClass)
{
    if (szName == nullptr)
        return 0;
    const int cls = ShareNameReservedTypeGet(szName);
    if (pClass != nullptr)
        *pClass = cls;
    return (cls & 0x8) || (cls & 0x10) || TARVEBoxIsSupport() ? 1 : 0;
}
