#define TARV_SOURCE_NAME "updater_lib"

#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/net.h"
#include "updater/config_steps.h"

// The old "domain_dns" key becomes the static DNS server setting and goes.
int UpdateDomainDns(void)
{
    char server[32] = {0};
    int result = 0;
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "domain_dns", server, sizeof(server), 0) > 0)
        result = TLIBNetDNSSet(server);
    (void)TLIBCFileRemoveKey(TLIB_INFO_CONF, "domain_dns");
    return result;
}
