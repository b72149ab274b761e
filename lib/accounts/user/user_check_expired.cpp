/*
 * Decides whether an account's expiry day, counted in days since 1970, is over in local time. The
 * zone is first loaded from /etc/TZ into the TZ variable, which changes it for the whole process;
 * if that fails, the check goes on with the zone already in force.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/user.h"

namespace {

bool SetZoneFromFile()
{
    tarv::UniqueFd fd(open("/etc/TZ", O_RDONLY | O_CLOEXEC));
    if (!fd)
        return false;
    char buf[129];
    ssize_t n;
    do {
        n = read(fd.get(), buf, 128);
    } while (n < 0 && errno == EINTR);
    // The last byte read has to be a newline, and its place is taken by the terminating NUL.
    if (n <= 0 || buf[n - 1] != '\n')
        return false;
    buf[n - 1] = '\0';
    return setenv("TZ", buf, 1) == 0;
}

}  // namespace

int TARVUserCheckExpired(int expireDay)
{
    // A negative day stands for an account that does not expire.
    if (expireDay < 0)
        return 0;
    if (!SetZoneFromFile())
        TARV_LOG(LOG_ERR, "Failed to set environment variable: TZ");
    tzset();
    const time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    // The local midnight that ends the expiry day, in 64 bits: days after 2038 are fine.
    int64_t end = (static_cast<int64_t>(expireDay) + 1) * 86400 + static_cast<int64_t>(timezone);
    // timezone counts seconds west of UTC. For day 0 one hour east it is -3600, so the end is
    // 86400 - 3600 = 82800, and 79200 while daylight saving is on.
    if (local.tm_isdst > 0)
        end -= 3600 * static_cast<int64_t>(daylight);
    return static_cast<int64_t>(now) >= end ? 1 : 0;
}
