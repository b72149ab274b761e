#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include "common/log.h"
#include "updater/config_steps.h"

// The local, network and cloud backup tasks; each file is converted even when one before
// it failed.
int UpdateBkpConf(void)
{
    struct File {
        const char *path;
        const char *failure;
    };
    static const File kFiles[] = {
        {"/etc/tarvlocalbkp.conf", "Failed to UpdateLocalBkpConf"},
        {"/etc/tarvnetbkp.conf", "Failed to UpdateNetBkpConf"},
        {"/etc/tarvnetbkps3.conf", "Failed to UpdateS3BkpConf"},
    };
    int ret = 0;
    for (const File &f : kFiles) {
        if (UpdateBkpConfShareToFolder(f.path) != 0) {
            TARV_LOG(LOG_ERR, "%s", f.failure);
            ret = -1;
        }
    }
    return ret;
}
