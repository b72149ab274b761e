/*
 * Joins an attribute's raw bytes into a number, writes it to szBuf as decimal text and returns it.
 * The format name only picks which bytes are joined and in what order; the attribute id then
 * decides how much of the number is used. szBuf must hold 24 bytes, and null input gives -1.
 */
#include <syslog.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/smartctl.h"

long long TARVSmartctlAttribRawValueFormat(char *szBuf, const SMART_ATTRIBUTE *pAttr, const char *szFormat)
{
    if (szBuf == nullptr || pAttr == nullptr || szFormat == nullptr) {
        TARV_LOG(LOG_ERR, "Invalid input !");
        return -1;
    }
    // Bytes most significant first: a digit is that raw byte, r the reserved byte,
    // v the current and w the worst value.
    const char *order = "543210";
    if (strcmp(szFormat, "msec24hour32") == 0)
        order = "r543210";
    else if (strcmp(szFormat, "raw64") == 0 || strcmp(szFormat, "hex64") == 0)
        order = "543210wv";
    // Each byte pushes the earlier ones up by 8 bits: in the default order raw[1] = 0x27 and
    // raw[0] = 0x10, with the rest 0, give 0x2710, or 10000.
    uint64_t value = 0;
    for (const char *c = order; *c != '\0'; ++c) {
        unsigned char byte = 0;
        if (*c >= '0' && *c <= '5')
            byte = pAttr->raw[*c - '0'];
        else if (*c == 'r')
            byte = pAttr->reserved;
        else if (*c == 'v')
            byte = pAttr->current;
        else if (*c == 'w')
            byte = pAttr->worst;
        value = (value << 8) | byte;
    }

    constexpr size_t kText = 24;  // a 64-bit value needs up to 20 digits and a sign
    long long result;
    switch (pAttr->id) {
    case 3:
    case 5:
    case 196:
        // Keeps the low 16 bits, so a joined value of 0x00030005 gives 5.
        result = static_cast<long long>(value & 0xFFFF);
        snprintf(szBuf, kText, "%d", static_cast<int>(result));
        break;
    case 9:
        // Keeps the low 32 bits and drops what the disk stores above them.
        result = static_cast<long long>(value & 0xFFFFFFFFULL);
        snprintf(szBuf, kText, "%lld", result);
        break;
    case 190:
    case 194:
        // Reads the byte directly, so the chosen format makes no difference for these two ids.
        result = pAttr->raw[0];
        snprintf(szBuf, kText, "%d", static_cast<int>(result));
        break;
    default:
        // The eight-byte orders fill all 64 bits, so a set top bit in raw[5] gives a negative
        // number.
        result = static_cast<long long>(value);
        snprintf(szBuf, kText, "%lld", result);
        break;
    }
    return result;
}
