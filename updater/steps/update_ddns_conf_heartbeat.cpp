#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "tarv/ddns.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "updater/config_steps.h"

// Build 2636 made the system's own DDNS service report that the box is alive.
int UpdateDDNSConfHeartbeat(void)
{
    TLIBSZHASH *pairs = TLIBCSzHashAlloc(1024);
    if (pairs == nullptr) {
        TARV_LOG(LOG_ERR, "Out of memory");
        return 0;
    }
    if (TLIBCFileGetSection(TARV_DDNS_CONF, "Tarvonix", &pairs) > 0)
        TLIBCFileSetSectionValue(TARV_DDNS_CONF, "Tarvonix", "enable_heartbeat", "yes", "\t%s=%s\n");
    TLIBCSzHashFree(pairs);
    return 0;
}
