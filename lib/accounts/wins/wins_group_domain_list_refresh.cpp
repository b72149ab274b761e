/*
 * Starts a group list build when forced or when the list has expired.
 */
#include "tarv/wins.h"

int TARVGroupDomainListRefresh(int blForce)
{
    if (blForce == 0 && TARVWinListFileIsExpired(TARV_WIN_DOMAIN_GROUP_LIST) != 1)
        return 0;
    return TARVWinGetDomainUGEx(1, nullptr) == 0 ? 0 : -1;
}
