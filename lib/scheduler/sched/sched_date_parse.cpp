/*
 * Reads a year, month and day from text. The shape is checked in full before the first field is
 * written, so text that is refused leaves pDate as it was. Weekday, hour and minute are not set,
 * and calendar ranges are not checked: 2024/99/99 gives month 99 and day 99.
 */
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/sched.h"

// "YYYY/M/D": 8 to 10 characters of digits and '/', the first '/' the fifth character, the
// second one or two characters after it.
int TARVSchedDateParse(const char *szDateOrg, TARV_SCHED_DATE *pDate)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szDateOrg) || !TLIBC_CHECK_ARG(NULL != pDate))
        return -1;
    // Anything over 10 characters is refused, so there is no need to measure a long string to its
    // end.
    const size_t len = strnlen(szDateOrg, 16);
    const char *firstSlash = static_cast<const char *>(memchr(szDateOrg, '/', len));
    const char *secondSlash =
        firstSlash != nullptr
            ? static_cast<const char *>(memchr(firstSlash + 1, '/', len - (firstSlash + 1 - szDateOrg)))
            : nullptr;
    const bool good = len >= 8 && len <= 10 && strspn(szDateOrg, "0123456789/") == len &&
                      firstSlash == szDateOrg + 4 && secondSlash != nullptr &&
                      (secondSlash - firstSlash == 2 || secondSlash - firstSlash == 3);
    if (!good) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        TARV_LOG(LOG_ERR, "Bad date format: [%s]", szDateOrg);
        return -1;
    }
    const std::string text(szDateOrg, len);
    pDate->year = static_cast<uint32_t>(strtoul(text.substr(0, 4).c_str(), nullptr, 10));
    // In "2024/3/15" the slashes are at 4 and 6, so the month is the one character at index 5 and
    // the day starts at index 7.
    pDate->month = static_cast<uint32_t>(
        strtoul(text.substr(5, static_cast<size_t>(secondSlash - firstSlash - 1)).c_str(), nullptr, 10));
    pDate->day = static_cast<uint32_t>(
        strtoul(text.c_str() + (secondSlash - szDateOrg) + 1, nullptr, 10));
    return 0;
}
