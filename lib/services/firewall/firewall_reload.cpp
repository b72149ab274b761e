/*
 * Reloads the rules of the standard directory with the flag cleared.
 */
#include "tarv/firewall.h"

int TARVFirewallReload(void)
{
    const int32_t flag = 0;
    return TARVFirewallRulesReload(TARV_FW_RULE_DIR, &flag);
}
