/*
 * Turns a chain of configured ports into the text list of one firewall side, such as "80" for a
 * single port and "8000-8010" for a range. The list is built apart and replaces side->ports only
 * when it is complete, so a failure keeps the old ports.
 */
#include <cstdio>

#include "common/guard.h"
#include "common/log.h"
#include "firewall/firewall_internal.h"
#include "tarv/error.h"

int FirewallPortListFromConf(const TARV_SERVICE_CONF_PORT *ports, TARV_FW_PORT_SIDE *side)
{
    if (side == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    if (ports == nullptr)
        return -1;
    tarv::ListOwner list{TLIBCSzListAlloc(128)};
    if (list.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to allocate for ports number, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    for (const TARV_SERVICE_CONF_PORT *p = ports; p != nullptr; p = p->next) {
        side->protocol = TARVFirewallProtocolFromConf(p->protocol);
        // Two ints of up to 11 characters, the dash and the NUL need 24 bytes.
        char text[32];
        // An entry of another kind adds no text, so the list may end up empty.
        if (p->kind == TARV_SERVICE_PORT_SINGLE)
            snprintf(text, sizeof(text), "%d", p->first);
        else if (p->kind == TARV_SERVICE_PORT_RANGE)
            snprintf(text, sizeof(text), "%d-%d", p->first, p->last);
        else
            continue;
        if (TLIBCSzListPush(list.addr(), text) < 0) {
            TARV_LOG(LOG_ERR, "Failed to allocate for ports number, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
    }
    // release() ends the guard's ownership, so the new list now belongs to side.
    TLIBCSzListFree(side->ports);
    side->ports = list.release();
    return 0;
}
