#include <syslog.h>

#include <string>

#include "tarv/proc.h"
#include "updater/boot_patch.h"
#include "updater/updater.h"

void TARVBootBackupClean(void)
{
    const std::string backup = std::string(g_szUpdtVolume) + "/" + UPDT_BOOT_BACKUP_DIR;
    int r = TLIBCExec("/bin/rm", "-rf", backup.c_str(), nullptr, nullptr);
    if (r != 0)
        syslog(LOG_ERR, "%s:%d fail to remove %s [%d]", __FILE_NAME__, __LINE__, backup.c_str(), r);
}
