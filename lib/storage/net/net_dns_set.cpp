/*
 * Makes one address the whole static DNS list by wrapping it in a temporary list for
 * TLIBNetDNSListSet.
 */
#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/net.h"

int TLIBNetDNSSet(const char *szServer)
{
    if (szServer == nullptr || *szServer == '\0' || TLIBNetIPAddrFamilyGet(szServer) == 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZLIST *list = TLIBCSzListAlloc(512);
    if (list == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int result = -1;
    if (TLIBCSzListPush(&list, szServer) >= 0)
        result = TLIBNetDNSListSet(list) < 0 ? -1 : 0;
    // The temporary list is released here whether the push and the write worked or not.
    TLIBCSzListFree(list);
    return result;
}
