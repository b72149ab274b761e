#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/log.h"
#include "libconfigupdate/execute.h"
#include "updater/boot_patch.h"
#include "updater/updater.h"

int TARVBootRestorePatch(UPDT_RUN *run)
{
    int result = 0;
    for (int i = 0; i < run->nPatchInfo; ++i) {
        const UPDT_PATCH_INFO &item = run->patchInfo[i];
        if (!item.present)
            continue;
        std::string backup = std::string(run->szVolume) + "/" + UPDT_BOOT_BACKUP_DIR + "/" + item.szFileName;
        std::string target = std::string(TARV_BOOT_MOUNT_POINT) + "/" + item.szFileName;
        bool ok;
        if (access(backup.c_str(), F_OK) == 0)
            ok = updt::RunTool({"/bin/cp", "-f", backup, target});
        else  // the item did not exist on the partition before the update
            ok = unlink(target.c_str()) == 0 || errno == ENOENT;
        if (!ok) {
            TARV_LOG(LOG_ERR, "Restore [%s] fail, remove it from tarvboot",
                     item.szFileName);
            result = -1;
        }
    }
    return result;
}
