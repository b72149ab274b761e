/*
 * Joins the domain in ADS mode and then changes the Samba configuration, with the same signing
 * choice for both; a failed join never reaches the configuration.
 */
#include <syslog.h>

#include "wins_internal.h"

int WINIAdsJoinSetConf(TARVWINJOIN *pJoin, int blSaslSign)
{
    if (WINICheckAndJoinDomain(pJoin, 1, blSaslSign) != 0) {
        TARV_WINS_JOIN_LOG("check and join failed (%d) (%d)", -1, blSaslSign);
        return -1;
    }
    if (ErrWINISmbConfModify1(pJoin, 1, blSaslSign) != 0) {
        TARV_WINS_JOIN_LOG("modify configuration failed (%d)", blSaslSign);
        TARVWinState1Set("WINIAdsJoinSetConf", "Error System.");
        return -1;
    }
    return 0;
}
