/*
 * Turns the configured WebDAV port into a firewall port list. When the runWebDav check does not
 * give 1 or no port is stored, the result is 0 and the list stays untouched.
 */
#include "common/log.h"
#include "firewall/firewall_internal.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"

int FirewallWebDavPortGet(TLIBSZLIST **pPorts)
{
    if (pPorts == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (TLIBCFileCheckKeyValue(TLIB_INFO_CONF, "runWebDav", "yes", 1) != 1)
        return 0;
    char value[16] = "";
    const int ret = TLIBCFileGetKeyValue(TLIB_INFO_CONF, "WebDavPort", value, sizeof(value), 0);
    if (ret < 0)
        return -1;
    if (ret == 0)
        return 0;
    return tarv::firewall::PortListOf(value, pPorts) ? 0 : -1;
}
