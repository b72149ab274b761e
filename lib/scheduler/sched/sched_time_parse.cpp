#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/sched.h"

// "H:MM": 3 to 5 characters of digits and ':', the first ':' the second or third character.
int TARVSchedTimeParse(const char *szTimeOrg, TARV_SCHED_DATE *pDate)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szTimeOrg) || !TLIBC_CHECK_ARG(NULL != pDate))
        return -1;
    const size_t len = strnlen(szTimeOrg, 8);
    const char *colon = static_cast<const char *>(memchr(szTimeOrg, ':', len));
    const bool good = len >= 3 && len <= 5 && strspn(szTimeOrg, "0123456789:") == len &&
                      colon != nullptr && (colon - szTimeOrg == 1 || colon - szTimeOrg == 2);
    if (!good) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        TARV_LOG(LOG_ERR, "Bad time format: [%s]", szTimeOrg);
        return -1;
    }
    // Both numbers stop at the colon or the end, which the checks above place within len.
    pDate->hour = static_cast<uint32_t>(strtoul(szTimeOrg, nullptr, 10));
    pDate->minute = static_cast<uint32_t>(strtoul(colon + 1, nullptr, 10));
    return 0;
}
