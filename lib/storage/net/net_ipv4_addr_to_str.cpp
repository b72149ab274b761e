/*
 * Formats an IPv4 address in network byte order into one static buffer, overwritten by the next
 * call.
 */
#include <cstdio>
#include <cstring>

#include "tarv/net.h"

namespace {
char gAddrText[18];
}

const char *NetIPv4AddrToStr(uint32_t addr)
{
    unsigned char b[4];
    memcpy(b, &addr, sizeof(b));
    snprintf(gAddrText, sizeof(gAddrText), "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return gAddrText;
}
