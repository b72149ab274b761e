#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "tarv/error.h"
#include "tarv/share.h"
#include "updater/config_steps.h"

// The old global recycle-bin switch becomes a setting of each share.
int UpdateRecycleBinConf(void)
{
    if (TARVShareRecycleBinConfUpgrade() < 0) {
        syslog(LOG_ERR, "%s:%d Upgrade recycle bin conf failed. [0x%04X %s:%d]", "updater_lib", __LINE__,
               TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
