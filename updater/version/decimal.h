// Decimal conversion of the numbers kept in version files.
#ifndef UPDATER_DECIMAL_H
#define UPDATER_DECIMAL_H

#include <cstdint>

namespace updt {

// The leading decimal number of the text (blanks and a sign allowed before the digits,
// anything after them ignored), 0 when there is none. Out-of-range values stop at the
// type's limits, as the 32-bit appliance's conversion did.
int32_t DecimalToInt32(const char *text);
int64_t DecimalToInt64(const char *text);

// True when the text starts with a decimal number that fits in 64 bits.
bool DecimalIsInt64(const char *text);

}  // namespace updt

#endif
