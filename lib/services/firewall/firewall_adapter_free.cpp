/*
 * Releases an adapter record together with its rule chain; null is accepted.
 */
#include <cstdlib>

#include "tarv/firewall.h"

void TARVFirewallAdapterFree(TARV_FW_ADAPTER *adapter)
{
    if (adapter == nullptr)
        return;
    TARVFirewallRulesFree(adapter->rules);
    free(adapter);
}
