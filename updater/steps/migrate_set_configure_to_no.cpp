// Sets "configured" to "no" unless an installer's marker file stands in the root folder. One
// marker is enough to leave the setting alone, and then nothing is logged.
#define TARV_SOURCE_NAME "updater_lib"

#include <sys/stat.h>
#include <syslog.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "updater/config_steps.h"

namespace {

// Left behind by the web and the graphical installers, which ran the first-use setup.
constexpr const char *kInstallMarkers[] = {"/.WEBINST_OK", "/.GRINST_OK"};

bool IsRegularFile(const char *path)
{
    struct stat st;
    // stat follows links, so a link to a regular file counts too; a failed stat counts as no
    // marker.
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int MigrateSetConfigureToNo(void)
{
    for (const char *marker : kInstallMarkers)
        if (IsRegularFile(marker))
            return 0;

    if (TLIBCINFOSetKeyValue("configured", "no") != 0) {
        TARV_LOG(LOG_ERR, "[%s] Failed to set 'configured' of /etc/tarvinfo.conf to no",
                 __func__);
        return -1;
    }
    TARV_LOG(LOG_ERR, "[%s] Success to set 'configured' of /etc/tarvinfo.conf to no",
             __func__);
    return 0;
}
