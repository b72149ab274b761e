/*
 * Swaps the two bytes of a word in place, so 0x1234 becomes 0x3412; null is ignored.
 */
#include "tarv/smartctl.h"

void SmartWordByteSwap(unsigned short *pWord)
{
    if (pWord != nullptr)
        *pWord = static_cast<unsigned short>((*pWord >> 8) | (*pWord << 8));
}
