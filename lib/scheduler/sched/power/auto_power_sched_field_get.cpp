#include "power_internal.h"

int AutoPowerSchedFieldGet(int32_t packed, int field)
{
    // Unpacking takes whole bytes, so a hand-edited line may give out-of-range fields.
    const uint32_t v = static_cast<uint32_t>(packed);
    switch (field) {
    case 0: return static_cast<int>(v >> 24);
    case 1: return static_cast<int>((v >> 16) & 0xFF);
    case 2: return static_cast<int>((v >> 8) & 0xFF);
    case 3: return static_cast<int>(v & 0xFF);
    default: return 0;
    }
}
