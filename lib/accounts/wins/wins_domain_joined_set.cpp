/*
 * Records the joined state; on joining, the domain admin group is added after the flag.
 */
#include "tarv/conf.h"
#include "tarv/wins.h"

int TARVWinDomainJoinedSet(int blJoined)
{
    if (!blJoined)
        return TLIBCINFOSetKeyValue("domainjoined", "no") < 0 ? -1 : 0;
    if (TLIBCINFOSetKeyValue("domainjoined", "yes") < 0 || TARVGroupAddDomainAdminGrp() < 0)
        return -1;
    return 0;
}
