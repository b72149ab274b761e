#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "boot/boot_backup.h"
#include "common/log.h"
#include "libconfigupdate/execute.h"
#include "updater/boot_patch.h"
#include "updater/updater.h"

namespace {

// The items the backup's marker records: a backup kept from a run that was cut off may
// hold items this patch does not carry, which that run may have replaced already.
std::optional<updt::BootBackupRecord> KeptRecord(const UPDT_RUN &run)
{
    const std::string dir = updt::BootBackupDir(run);
    if (!updt::BootBackupComplete(dir))
        return std::nullopt;
    std::string text;
    bool missing = false;
    if (!updt::ReadWholeFile(dir + "/" + updt::kBootBackupMarker, text, missing))
        return std::nullopt;
    return updt::BootBackupRecordParse(text);
}

}  // namespace

int TARVBootRestorePatch(UPDT_RUN *run)
{
    const std::optional<updt::BootBackupRecord> record = KeptRecord(*run);
    auto recorded = [&record](const char *name) {
        return record && std::find(record->items.begin(), record->items.end(), name) != record->items.end();
    };
    int result = 0;
    for (int i = 0; i < run->nPatchInfo; ++i) {
        const UPDT_PATCH_INFO &item = run->patchInfo[i];
        if (!item.present && !recorded(item.szFileName))
            continue;
        std::string backup = updt::BootBackupDir(*run) + "/" + item.szFileName;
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
