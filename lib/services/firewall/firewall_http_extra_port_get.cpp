/*
 * Supplies the extra HTTP port when addport is yes and httpport has a value. Otherwise it returns
 * 0 with no list, which makes RowSide leave the service out.
 */
#include "common/log.h"
#include "firewall/firewall_internal.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"

int FirewallHttpExtraPortGet(TLIBSZLIST **pPorts)
{
    if (pPorts == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "addport", "yes", 1) != 1)
        return 0;
    char value[16] = "";
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "httpport", value, sizeof(value), 0) <= 0)
        return 0;
    tarv::firewall::PortListOf(value, pPorts);
    return 0;
}
