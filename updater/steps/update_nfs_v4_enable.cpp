// Gives the NFS settings file a default of yes for one key; a missing file is left missing, and a
// failed write is only logged.
#define TARV_SOURCE_NAME "updater_lib"

#include <sys/stat.h>
#include <syslog.h>

#include "tarv/error.h"
#include "tarv/file.h"
#include "updater/config_steps.h"

// NFSv4 is on unless the settings say otherwise.
int UpdateNfsV4Enable(void)
{
    constexpr const char *kFile = "/etc/nfs/tarv_nfs_conf";
    constexpr const char *kKey = "nfsv4_enable";
    struct stat st;
    if (stat(kFile, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    char value[4] = "";
    // Only a result of 0 leads to the write, so a value already there or a failed read changes
    // nothing.
    if (TLIBCFileGetKeyValue(kFile, kKey, value, sizeof value, 0) != 0)
        return 0;
    if (TLIBCFileSetKeyValue(kFile, kKey, "yes", nullptr) < 0)
        syslog(LOG_ERR, "%s:%d TLIBCFileSetKeyValue fail szFile=[%s], szKey=[%s], tarverr=[0x%04X]", "updater_lib",
               __LINE__, kFile, kKey, TLIBCErrGet());
    return 0;
}
