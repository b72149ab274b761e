/*
 * Looks up attribute 194 in a values sector and returns its temperature, or -1 for a null sector
 * or a missing entry.
 */
#include <cstdlib>

#include "tarv/smartctl.h"

int SmartAttr194TempGet(const SMART_VALUES *pValues)
{
    if (pValues == nullptr)
        return -1;
    for (const SMART_ATTRIBUTE &attr : pValues->attributes) {
        if (attr.id != 194)
            continue;
        // Matches the 16 bytes the parser may write.
        char text[16];
        TARVSmartctlAttribRawValueParse(text, &attr);
        return atoi(text);
    }
    return -1;
}
