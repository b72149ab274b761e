/*
 * Tells whether an interface is among those TLIBNetGetInterfaceInfo lists for a kind, so one that
 * is down does not match.
 */
#include <cstring>

#include "common/log.h"
#include "net/net_internal.h"
#include "tarv/error.h"
#include "tarv/net.h"

int TLIBNetIsDevTypeMatch(const char *name, int kind)
{
    if (name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    TARV_NET_IF_INFO list[tarv::net::kStatTableSize];
    // Cleared because a failed address query leaves its field as it was.
    memset(list, 0, sizeof(list));
    const int n = TLIBNetGetInterfaceInfo(list, tarv::net::kStatTableSize, kind);
    if (n <= 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBNetGetInterfaceInfo(0x%X)=[%d], tarverr=[0x%04X]", kind, n, TLIBCErrGet());
        return 0;
    }
    for (int i = 0; i < n; ++i)
        if (strcmp(list[i].name, name) == 0)
            return 1;
    // The listing worked but does not hold the name.
    TLIBC_ERR_SET(TLIB_ERR_NO_LAYER_IMPL);
    return 0;
}
