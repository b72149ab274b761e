/*
 * Formats a time as local date and time in a static buffer that each call overwrites.
 */
#include <ctime>

#include "tarv/log.h"

const char *TARVLogTimeFormat(time_t t)
{
    static char buf[101];
    struct tm local{};
    if (localtime_r(&t, &local) == nullptr || strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local) == 0)
        buf[0] = '\0';
    return buf;
}
