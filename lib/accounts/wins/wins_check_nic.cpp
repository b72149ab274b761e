/*
 * Intersects the caller's list of interface names with the names the system reports, bond slaves
 * excluded, and returns the item count of the caller's list afterwards.
 */
#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/net.h"
#include "tarv/wins.h"

int TARVWinCheckNic(TLIBSZLIST *pList)
{
    if (pList == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::ListOwner existing(TLIBCSzListAlloc(1024));
    if (existing.p == nullptr)
        return -1;
    TARV_NET_IF_INFO info[32];
    const int n = TLIBNetGetInterfaceInfo(info, 32, TARV_NET_IF_NO_BOND_SLAVE);
    if (n < 0)
        return -1;
    for (int i = 0; i < n; ++i) {
        if (TLIBCSzListPush(existing.addr(), info[i].name) < 0)
            return -1;
    }
    if (TLIBCSzListAnd(pList, existing.p, 0) == nullptr)
        return -1;
    // Zero is a valid answer, meaning nothing is left; failure is -1.
    return pList->nItem;
}
