/*
 * Converts version text with strtoll, clamping out-of-range values, and tests separately whether a
 * number was there at all.
 */
#include "version/decimal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace updt {

int32_t DecimalToInt32(const char *text)
{
    long long value = strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t DecimalToInt64(const char *text) { return strtoll(text, nullptr, 10); }

bool DecimalIsInt64(const char *text)
{
    char *end = nullptr;
    // A successful strtoll leaves errno alone, so an old ERANGE would reject good text.
    errno = 0;
    strtoll(text, &end, 10);
    return end != text && errno != ERANGE;
}

}  // namespace updt
