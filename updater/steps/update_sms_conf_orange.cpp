// Removes the provider's own section, then looks at which provider the service section selects.
// Only a system that still selects the removed one has its service settings reset.
#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "updater/config_steps.h"
#include "updater/service_conf_paths.h"

// Build 3763 withdrew the SMS provider "Orange"; its users move to the default provider.
int UpdateSmsConfOrange(void)
{
    if (TLIBCFileRemoveSection(UPDT_SMS_CONF, "Orange") < 0) {
        TARV_LOG(LOG_ERR, "Failed to remove section [%s] from %s" TLIBC_ERR_FMT, "Orange",
                 UPDT_SMS_CONF, TLIBC_ERR_ARGS);
        return -1;
    }
    char server[64] = {0};
    if (TLIBCFileGetSectionValue(UPDT_SMS_CONF, UPDT_SMS_SECTION, "server", server, sizeof(server)) < 0) {
        TARV_LOG(LOG_ERR, "Failed to get section value [%s] from %s in %s" TLIBC_ERR_FMT,
                 "server", UPDT_SMS_SECTION, UPDT_SMS_CONF, TLIBC_ERR_ARGS);
        return -1;
    }
    // The match is exact and case-sensitive; with another provider selected, the user's switch,
    // account and password stay as they are.
    if (strcmp(server, "Orange") != 0)
        return 0;
    // Each pair is a separate write, in this order. The switch goes to "no" first, so a failure at
    // a later key leaves the service turned off.
    const char *const pairs[][2] = {{"sms_enable", "no"}, {"server", "clickatell"}, {"user", ""}, {"passwd", ""}};
    for (const auto &p : pairs) {
        if (TLIBCFileSetSectionValue(UPDT_SMS_CONF, UPDT_SMS_SECTION, p[0], p[1], "\t%s=\"%s\"\n") < 0) {
            TARV_LOG(LOG_ERR, "Failed to set section value [%s] from %s in %s" TLIBC_ERR_FMT,
                     p[0], UPDT_SMS_SECTION, UPDT_SMS_CONF, TLIBC_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}
