/*
 * Gives the constant path of the port forward rule file.
 */
#include "tarv/service.h"

const char *TLIBPortForwardRuleConfPathGet(void)
{
    return TARV_PORT_FORWARD_RULE_CONF;
}
