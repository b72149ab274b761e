/*
 * Wraps one port string in a new list for the port getters. The text is not checked, so a range
 * such as 3240-3259 passes as one entry.
 */
#include "common/log.h"
#include "firewall/firewall_internal.h"
#include "tarv/error.h"

namespace tarv::firewall {

bool PortListOf(const char *port, TLIBSZLIST **pPorts)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(128);
    if (list == nullptr || TLIBCSzListPush(&list, port) < 0) {
        TARV_LOG(LOG_ERR, "Failed to allocate for ports number, errno=0x%X", TLIBCErrGet());
        TLIBCSzListFree(list);
        return false;
    }
    *pPorts = list;
    return true;
}

}  // namespace tarv::firewall
