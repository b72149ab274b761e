/*
 * Reports port range support as a constant 1, so callers take their range branches.
 */
#include "tarv/firewall.h"

int TARVFirewallIsPortRangeSupported(void)
{
    return 1;
}
