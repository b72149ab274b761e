/*
 * Supplies the admin port as a one-entry list for the service table. A failed read returns 0 and
 * leaves *pPorts alone.
 */
#include "common/log.h"
#include "firewall/firewall_internal.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"

int FirewallAdminPortGet(TLIBSZLIST **pPorts)
{
    if (pPorts == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char value[16] = "";
    const int ret = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "admin_port", value, sizeof(value), 0);
    if (ret < 0) {
        TARV_LOG(LOG_ERR, "Failed to get val of '%s', errno=0x%X", "admin_port", TLIBCErrGet());
        return 0;
    }
    // A result of 0 selects port 5000; a positive one uses the value read.
    tarv::firewall::PortListOf(ret == 0 ? "5000" : value, pPorts);
    return 0;
}
