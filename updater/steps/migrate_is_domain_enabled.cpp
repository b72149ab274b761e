// Passes on the domain flag that WINIQuery1 fills in; a failed query is logged and answered with
// 0, like no domain.
#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "tarv/error.h"
#include "tarv/wins.h"
#include "updater/config_steps.h"

int MigrateIsDomainEnabled(void)
{
    char name[256] = "";
    int blDomain = 0;
    if (WINIQuery1(name, sizeof name, &blDomain, nullptr) != 0) {
        syslog(LOG_ERR, "%s:%d Failed to WINIQuery1.[0x%04X %s:%d]", "updater_lib", __LINE__, TLIBC_ERR_ARGS);
        return 0;
    }
    return blDomain;
}
