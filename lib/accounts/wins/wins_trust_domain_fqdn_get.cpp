/*
 * Looks up the FQDN entry of a trusted domain in the trust information file, but only while the
 * trust option is on and the ADS check answers 1.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/unicode.h"
#include "tarv/wins.h"

int TARVWinTrustDomainFQDNGet(const char *szDomain, char *szFQDN, int cbFQDN)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szDomain) || !TLIBC_CHECK_ARG('\0' != *szDomain) ||
        !TLIBC_CHECK_ARG(((void *)0) != szFQDN) || !TLIBC_CHECK_ARG(0 < cbFQDN))
        return -1;
    if (!TLIBCConfDefaultIsYes("supporttrustdomain")) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    if (TARVWinIsADS() != 1)
        return -1;
    constexpr const char *kTrustInfo = TARV_WIN_PRIVATE_DIR "trust_domain_info";
    struct stat st;
    if (stat(kTrustInfo, &st) != 0) {
        TARV_LOG(LOG_ERR, "trust domain info miss");
        return -1;
    }
    // Sections are looked up by the upper-case name, so "corp" and "CORP" reach the same one. A
    // failed conversion returns before the caller's buffer is touched.
    char upper[256];
    if (TLIBCUnicodeUTF8StrUpper(szDomain, upper, sizeof upper) < 0)
        return -1;
    memset(szFQDN, 0, static_cast<size_t>(cbFQDN));
    return TLIBCFileGetSectionValue(kTrustInfo, upper, "FQDN", szFQDN, cbFQDN) == 0 ? 0 : -1;
}
