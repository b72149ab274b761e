/*
 * Frees a service chain along with the source and destination port lists of each entry.
 */
#include <cstdlib>

#include "tarv/firewall.h"

void TARVFirewallServiceListFree(TARV_FW_SERVICE *list)
{
    while (list != nullptr) {
        TARV_FW_SERVICE *next = list->next;
        TLIBCSzListFree(list->dst.ports);
        TLIBCSzListFree(list->src.ports);
        free(list);
        list = next;
    }
}
