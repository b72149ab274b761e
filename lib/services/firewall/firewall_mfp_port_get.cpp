/*
 * Supplies one fixed port range, 3240-3259, as a single list entry. Unlike FirewallAdminPortGet,
 * it returns -1 when the list cannot be built.
 */
#include <cstdio>

#include "common/log.h"
#include "firewall/firewall_internal.h"

int FirewallMfpPortGet(TLIBSZLIST **pPorts)
{
    if (pPorts == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (!TARVFirewallIsPortRangeSupported())
        return 0;
    char range[32];
    snprintf(range, sizeof(range), "%d-%d", 3240, 3259);
    return tarv::firewall::PortListOf(range, pPorts) ? 0 : -1;
}
