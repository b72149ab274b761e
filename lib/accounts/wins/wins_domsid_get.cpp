#include <cstring>

#include "tarv/error.h"
#include "tarv/wins.h"

int TARVWinDomSidGet(char *szSID, int cbSID)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szSID) || !TLIBC_CHECK_ARG(0 < cbSID))
        return -1;
    char name[256];
    int blDomain = 0, blSamba = 0;
    if (WINIQuery1(name, sizeof name, &blDomain, &blSamba) != 0)
        return -1;
    if (!blDomain || !blSamba)
        return 0;
    if (WinWbinfoDomainSidGet(name, szSID, cbSID) == 0)
        return 1;
    // The realm may be unknown to winbind; the workgroup is the other name of the domain.
    memset(name, 0, sizeof name);
    if (TARVWinWorkgroupGet(name, sizeof name) != 0)
        return -1;
    if (WinWbinfoDomainSidGet(name, szSID, cbSID) == 0)
        return 1;
    TLIBC_ERR_SET(0xDB00);
    return -1;
}
