// Runs the marking pass and answers -1 with a log line when it reports failure.
#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "updater/config_steps.h"

int UpdateFolderBaseMeta(void)
{
    if (UpdateFolderBaseMetaMark() != 0) {
        TARV_LOG(LOG_ERR, "Fail to update folder base metadata");
        return -1;
    }
    return 0;
}
