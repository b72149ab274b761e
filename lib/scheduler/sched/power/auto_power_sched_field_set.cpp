/*
 * Replaces one field of a packed schedule word and leaves the other bits alone. Values are cut to
 * the field's width, so hour 33 is stored as 1, and an unknown field number changes nothing.
 */
#include "power_internal.h"

void AutoPowerSchedFieldSet(int32_t *packed, int field, int value)
{
    unsigned shift = 0;
    uint32_t mask = 0;
    switch (field) {
    case 0: shift = 24; mask = 1U; break;
    case 1: shift = 16; mask = 127U; break;
    case 2: shift = 8; mask = 31U; break;
    case 3: shift = 0; mask = 63U; break;
    default: return;
    }
    uint32_t v = static_cast<uint32_t>(*packed) & ~(mask << shift);
    v |= (static_cast<uint32_t>(value) & mask) << shift;
    *packed = static_cast<int32_t>(v);
}
