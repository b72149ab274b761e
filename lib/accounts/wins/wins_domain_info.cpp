/*
 * Reads and writes values by key in the domain_info file, and judges by a recorded time whether a
 * stored domain controller is still fresh. The freshness check reads both the server and its time
 * through the plain getter, and returns 1 for fresh, 0 for absent or stale and -1 on error.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "common/clock.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/wins.h"

namespace {

constexpr const char *kDomainInfo = TARV_WIN_PRIVATE_DIR "domain_info";

}  // namespace

int TARVWinDomainInfoGet(const char *szKey, char *szValue, int cbValue)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szKey) || !TLIBC_CHECK_ARG(((void *)0) != szValue) ||
        !TLIBC_CHECK_ARG(0 < cbValue))
        return -1;
    const int got = TLIBCFileGetKeyValue(kDomainInfo, szKey, szValue, cbValue, 0);
    return got < 0 ? -1 : got;
}

int TARVWinDomainInfoDCGet(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC)
{
    const time_t now = tarv::ClockNow();
    if (!TLIBC_CHECK_ARG(((void *)0) != szServerKey) || !TLIBC_CHECK_ARG(((void *)0) != szTimeKey) ||
        !TLIBC_CHECK_ARG(((void *)0) != szDC) || !TLIBC_CHECK_ARG(0 < cbDC))
        return -1;
    // szDC is filled before the age is known, so a caller must go by the return value: a stale
    // server is in the buffer too.
    const int dc = TARVWinDomainInfoGet(szServerKey, szDC, cbDC);
    if (dc <= 0)
        return dc;
    char when[1024];
    const int got = TARVWinDomainInfoGet(szTimeKey, when, sizeof when);
    // A server with no recorded time counts as fresh.
    if (got <= 0)
        return got < 0 ? -1 : 1;
    const long long recorded = strtoll(when, nullptr, 10);
    // Younger than 31 seconds, or recorded in the future, counts as fresh.
    return static_cast<long long>(now) - recorded <= 30 ? 1 : 0;
}

int TARVWinDomainInfoSet(const char *szKey, const char *szValueFmt, ...)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szKey) || !TLIBC_CHECK_ARG(NULL != szValueFmt))
        return -1;
    char value[1024];
    va_list ap;
    va_start(ap, szValueFmt);
    const int n = vsnprintf(value, sizeof value, szValueFmt, ap);
    va_end(ap);
    // vsnprintf returns the full length it needed, so 1024 or more means the text was cut; it is
    // refused rather than stored short.
    if (n < 0 || static_cast<size_t>(n) >= sizeof value) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return TLIBCFileSetKeyValue(kDomainInfo, szKey, value, nullptr) < 0 ? -1 : 0;
}
