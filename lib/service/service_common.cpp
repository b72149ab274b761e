/*
 * Reads a text's leading digits as a number: "12ab" gives 12, no digit gives 0, and larger values
 * stop at INT32_MAX.
 */
#include <cstdint>

#include "service/service_internal.h"

namespace tarv::service {

int LeadingNumber(const char *text)
{
    int64_t value = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int>(value);
}

}  // namespace tarv::service
