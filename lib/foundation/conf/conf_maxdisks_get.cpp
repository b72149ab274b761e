/*
 * Reads "maxdisks" from the defaults file as an int, giving 0 when the lookup yields nothing.
 */
#include <syslog.h>

#include <climits>
#include <cstdlib>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/file.h"

int TLIBCConfMaxDisksGet(void)
{
    char value[64] = {0};
    if (TLIBCFileGetKeyValue(TLIB_INFO_DEFAULTS_CONF, "maxdisks", value, sizeof(value), 0) <= 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCFileGetKeyValue(%s,%s)",
                 TLIB_INFO_DEFAULTS_CONF, "maxdisks");
        return 0;
    }
    // atoi's reading (leading digits, 0 for none), without its undefined overflow.
    long n = std::strtol(value, nullptr, 10);
    // Where long has 64 bits, a text such as 3000000000 fits it but not int, so the cast alone
    // would change the number.
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}
