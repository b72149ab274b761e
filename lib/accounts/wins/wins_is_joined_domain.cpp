/*
 * Compares a domain, ignoring case, with the current workgroup. A result of 0 also covers
 * failures; a real mismatch sets TLIB_ERR_OTHER_DOMAIN.
 */
#include <strings.h>

#include "tarv/error.h"
#include "tarv/wins.h"
#include "wins_internal.h"

int TARVWinIsJoinedDomain(const char *szDomain)
{
    if (szDomain == nullptr || szDomain[0] == '\0') {
        TARV_WINS_ERR_SET_AS(TLIB_ERR_BAD_PARAMETER, "wins_get_all_trust_domain");
        return 0;
    }
    char workgroup[128];
    if (TARVWinWorkgroupGet(workgroup, sizeof workgroup) != 0)
        return 0;
    if (strcasecmp(workgroup, szDomain) == 0)
        return 1;
    TLIBC_ERR_SET(TLIB_ERR_OTHER_DOMAIN);
    return 0;
}
