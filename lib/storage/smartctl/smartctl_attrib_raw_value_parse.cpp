/*
 * Turns an attribute's six raw bytes into a number, returned and also written as decimal text;
 * szBuf must hold 16 bytes.
 */
#include <syslog.h>

#include <cstdio>

#include "common/log.h"
#include "tarv/smartctl.h"

long long TARVSmartctlAttribRawValueParse(char *szBuf, const SMART_ATTRIBUTE *pAttr)
{
    if (szBuf == nullptr || pAttr == nullptr) {
        TARV_LOG(LOG_ERR, "Invalid input !");
        return -1;
    }
    // Six bytes reach at most 281474976710655, whose 15 digits and NUL just fit.
    constexpr size_t kText = 16;
    // The temperature attributes keep min/max readings in the upper raw bytes.
    if (pAttr->id == 190 || pAttr->id == 194) {
        snprintf(szBuf, kText, "%d", pAttr->raw[0]);
        return pAttr->raw[0];
    }
    long long value = 0;
    // raw[5] is the highest byte: raw[0] = 0xE8 and raw[1] = 0x03 give 1000.
    for (int i = 5; i >= 0; --i)
        value = (value << 8) | pAttr->raw[i];
    snprintf(szBuf, kText, "%lld", value);
    return value;
}
