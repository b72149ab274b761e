/*
 * Renders one power list as text: the section name in brackets, then one decimal number per entry
 * with its four fields packed in. The text is built aside and appended to out in one step.
 */
#include <cstdio>
#include <string>

#include "power_internal.h"

bool AutoPowerConfSectionWrite(std::string &out, int kind, int cnt, const TARV_POWER_SCHED *pSched)
{
    std::string text = "[";
    text += kind == TARV_POWER_LIST_ON ? TARV_POWER_SECTION_ON : TARV_POWER_SECTION_OFF;
    text += "]\n";
    for (int i = 0; i < cnt; ++i) {
        int32_t packed = 0;
        // Only 1 is in force wherever a list is read; masking would put 3 in force.
        AutoPowerSchedFieldSet(&packed, 0, pSched[i].enabled == 1 ? 1 : 0);
        AutoPowerSchedFieldSet(&packed, 1, pSched[i].weekmask);
        AutoPowerSchedFieldSet(&packed, 2, pSched[i].hour);
        AutoPowerSchedFieldSet(&packed, 3, pSched[i].minute);
        // Enabled, mask 127, 7:30 packs as 16777216 + 8323072 + 1792 + 30, so the line reads
        // 25102110.
        text += std::to_string(packed);
        text += '\n';
    }
    out += text;
    return true;
}
