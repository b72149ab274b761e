#include <syslog.h>

#include <string>

#include "common/log.h"
#include "tarv/proc.h"
#include "updater/boot_patch.h"
#include "updater/updater.h"

void TARVBootBackupClean(UPDT_RUN *run)
{
    const std::string backup = std::string(run->szVolume) + "/" + UPDT_BOOT_BACKUP_DIR;
    int r = TLIBCExec("/bin/rm", "-rf", backup.c_str(), nullptr, nullptr);
    if (r != 0)
        TARV_LOG(LOG_ERR, "fail to remove %s [%d]", backup.c_str(), r);
}
