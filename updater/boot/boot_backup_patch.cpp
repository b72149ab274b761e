#include <syslog.h>

#include <string>

#include "boot_shell.h"
#include "common/log.h"
#include "libconfigupdate/execute.h"
#include "updater/boot_patch.h"
#include "updater/updater.h"

int TARVBootBackupPatch(UPDT_RUN *run)
{
    const std::string backup = std::string(run->szVolume) + "/" + UPDT_BOOT_BACKUP_DIR;
    if (!updt::RunTool({"/bin/mkdir", "-p", backup})) {
        TARV_LOG(LOG_ERR, "fail to create %s.", UPDT_BOOT_BACKUP_DIR);
        return -1;
    }
    for (int i = 0; i < run->nPatchInfo; ++i) {
        const UPDT_PATCH_INFO &item = run->patchInfo[i];
        if (!item.present)
            continue;
        const std::string from = std::string(TARV_BOOT_MOUNT_POINT) + "/" + item.szFileName;
        const std::string to = backup + "/" + item.szFileName;
        const std::string cmd = "cp -f " + updt::Q(from) + " " + updt::Q(to);
        tarv::proc::RunSpec spec;
        spec.argv = {"cp", "-f", from, to};
        spec.searchPath = true;
        // An optional item may be new to the partition: nothing to back up, and the
        // restore then removes the new copy.
        if (!updt::RunBounded(spec, cmd).Succeeded() && item.required) {
            TARV_LOG(LOG_ERR, "fail to backup images. %s", cmd.c_str());
            return -1;
        }
    }
    return 0;
}
