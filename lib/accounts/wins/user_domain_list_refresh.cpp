/*
 * Fetches the domain users anew when forced or when their list file has expired, and otherwise
 * answers 0 at once.
 */
#include "tarv/wins.h"

int TARVUserDomainListRefresh(int blForce)
{
    if (blForce == 0 && TARVWinListFileIsExpired(TARV_WIN_DOMAIN_USER_LIST) != 1)
        return 0;
    return TARVWinGetDomainUGEx(0, nullptr) == 0 ? 0 : -1;
}
