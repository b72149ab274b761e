// Reads two flags from the system info file and switches on at most one name source, returning -1
// if that fails.
#define TARV_SOURCE_NAME "updater_lib"

#include <strings.h>
#include <syslog.h>

#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/ldap.h"
#include "updater/config_steps.h"

namespace {

bool InfoIsYes(const char *key)
{
    char value[16] = "";
    // A missing key or a failed read counts as no.
    return TLIBCFileGetKeyValue(TLIB_INFO_CONF, key, value, sizeof value, 0) > 0 && strcasecmp(value, "yes") == 0;
}

}  // namespace

// The directory the box is bound to comes first among the name sources.
int UpdateNsswitchConf(void)
{
    // This test comes first and returns, so with both flags set winbind is left alone.
    if (InfoIsYes("ldapbinded")) {
        if (TARVLDAPNssSet(1) != 0) {
            syslog(LOG_ERR, "%s:%d Failed to set ldap to [%s]", "updater_lib", __LINE__, TARV_NSSWITCH_CONF);
            return -1;
        }
        return 0;
    }
    if (InfoIsYes("domainjoined")) {
        if (TARVWinNssSet(1) != 0) {
            syslog(LOG_ERR, "%s:%d Failed to set winbind to [%s]", "updater_lib", __LINE__, TARV_NSSWITCH_CONF);
            return -1;
        }
    }
    return 0;
}
