/*
 * Asks the high-availability library for this node's role; 0 if it cannot be called.
 */
#include "ha/ha_internal.h"
#include "tarv/ha.h"

int HANodeRoleGetForward(void)
{
    return tarv::ha::Forward<HANodeRoleGetFn>("HANodeRoleGet", 0);
}
