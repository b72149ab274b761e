#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "tarv/ddns.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "updater/config_steps.h"

namespace {

// An existing "DNSPod.cn" header without pairs gets them through the section rewrite (an
// append would add nothing to it); a missing one is appended. The old section goes only
// once the new one holds its settings.
bool WriteNewSection(TLIBSZHASH *pairs)
{
    const int replaced = TLIBCFileSetSection(TARV_DDNS_CONF, "DNSPod.cn", nullptr, pairs, "\t%s=%s\n");
    if (replaced != 0)
        return replaced > 0;
    return TLIBCFileAddSection(TARV_DDNS_CONF, "DNSPod.cn", pairs, "\t%s=%s\n") >= 0;
}

}  // namespace

// Build 3744 renamed the provider "DNSPod.com" to "DNSPod.cn".
int UpdateDDNSConfDNSPod(void)
{
    TLIBSZHASH *cn = TLIBCSzHashAlloc(1024);
    TLIBSZHASH *com = cn != nullptr ? TLIBCSzHashAlloc(1024) : nullptr;
    if (com == nullptr) {
        TARV_LOG(LOG_ERR, "Out of memory");
        if (cn != nullptr)
            TLIBCSzHashFree(cn);
        return 0;
    }
    if (TLIBCFileGetSection(TARV_DDNS_CONF, "DNSPod.cn", &cn) == 0 &&
        TLIBCFileGetSection(TARV_DDNS_CONF, "DNSPod.com", &com) > 0) {
        if (TLIBCSzHashSetValue(&com, "provider", "DNSPod.cn") < 0) {
            syslog(LOG_ERR, "[%s (%s:%d)] Failed to set hash for name %s\n", "UpdateDDNSConfDNSPod", TARV_SOURCE_NAME,
                   __LINE__, "provider");
        } else if (!WriteNewSection(com)) {
            TARV_LOG(LOG_INFO, "UpdateDDNSConfDNSPod for DNSPod.cn Failed\n");
        } else {
            TLIBCFileRemoveSection(TARV_DDNS_CONF, "DNSPod.com");
            TARV_LOG(LOG_INFO, "UpdateDDNSConfDNSPod for DNSPod.cn Success\n");
        }
    }
    TLIBCSzHashFree(com);
    TLIBCSzHashFree(cn);
    return 0;
}
