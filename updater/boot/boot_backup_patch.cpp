#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "boot/boot_backup.h"
#include "boot_shell.h"
#include "common/fd.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "libconfigupdate/execute.h"
#include "updater/boot_patch.h"
#include "updater/updater.h"

namespace {

// Puts what was written to path (a file or a directory's entries) on the device.
bool SyncPath(const std::string &path, int flags)
{
    tarv::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
    return fd && fsync(fd.get()) == 0;
}

}  // namespace

int TARVBootBackupPatch(UPDT_RUN *run)
{
    const std::string backup = updt::BootBackupDir(*run);
    // A run cut off after its backup left the partition's images half replaced: the backup
    // is then the only copy of the images the box booted from, and stays as it is.
    if (updt::BootBackupComplete(backup)) {
        TARV_LOG(LOG_ERR, "keep the complete backup %s of an unfinished update", backup.c_str());
        UPDTLogWrite("Keep the complete boot image backup of an unfinished update");
        return 0;
    }
    // One that was cut off itself is made again from nothing, so that nothing of it can be
    // restored later (the clean-up logs why it could not be removed).
    struct stat st;
    if (stat(backup.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        TARVBootBackupClean(run);
        if (lstat(backup.c_str(), &st) == 0)
            return -1;
    }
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
        if (updt::RunBounded(spec, cmd).Succeeded()) {
            if (!SyncPath(to, 0)) {
                TARV_LOG(LOG_ERR, "fail to backup images. %s [%m]", cmd.c_str());
                return -1;
            }
            continue;
        }
        // An optional item may be new to the partition: nothing to back up, and the
        // restore then removes the new copy. One the partition has must be in the backup.
        if (item.required || lstat(from.c_str(), &st) == 0) {
            TARV_LOG(LOG_ERR, "fail to backup images. %s", cmd.c_str());
            return -1;
        }
    }
    // The marker goes in last, after the images and the directory itself are on the device.
    const std::string marker = backup + "/" + updt::kBootBackupMarker;
    if (!SyncPath(backup, O_DIRECTORY) || !SyncPath(run->szVolume, O_DIRECTORY) ||
        tarv::file::WriteWholeFile(marker.c_str(), "", 0644, true) != 0) {
        TARV_LOG(LOG_ERR, "fail to complete the backup %s [%m]", backup.c_str());
        return -1;
    }
    return 0;
}
