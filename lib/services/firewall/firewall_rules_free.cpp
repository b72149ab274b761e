/*
 * Frees a chain of rules with their ports texts; an empty chain is fine.
 */
#include <cstdlib>

#include "tarv/firewall.h"

void TARVFirewallRulesFree(TARV_FW_RULES *rules)
{
    while (rules != nullptr) {
        TARV_FW_RULES *next = rules->next;
        free(rules->ports);
        free(rules);
        rules = next;
    }
}
