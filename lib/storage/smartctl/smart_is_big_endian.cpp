/*
 * Tests the host's byte order: the first byte of a 16-bit 1 is 0 only on a big-endian machine.
 */
#include "tarv/smartctl.h"

int SmartIsBigEndian(void)
{
    const unsigned short probe = 1;
    return *reinterpret_cast<const unsigned char *>(&probe) == 0 ? 1 : 0;
}
