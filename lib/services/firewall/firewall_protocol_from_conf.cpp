/*
 * Passes the three known protocol values through and maps anything else to 0.
 */
#include "tarv/firewall.h"

int TARVFirewallProtocolFromConf(int protocolBits)
{
    switch (protocolBits) {
    case TARV_FW_PROTO_TCP:
    case TARV_FW_PROTO_UDP:
    case TARV_FW_PROTO_BOTH:
        return protocolBits;
    default:
        return 0;
    }
}
