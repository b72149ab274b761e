#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "boot/boot_backup.h"
#include "boot/boot_install.h"
#include "boot_shell.h"
#include "common/fd.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "libconfigupdate/execute.h"
#include "tarv/checksum.h"
#include "tarv/file.h"
#include "updater/boot_patch.h"
#include "updater/updater.h"

namespace {

// Puts what was written to path (a file or a directory's entries) on the device.
bool SyncPath(const std::string &path, int flags)
{
    tarv::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
    return fd && fsync(fd.get()) == 0;
}

enum class Copy { kDone, kAbsent, kFailed };

// Copies the partition's file of an item into the backup under the name as and puts it on
// the device. A failure is logged, unless the partition has no such file (kAbsent); cmd is
// the copy's command either way.
Copy CopyIntoBackup(const std::string &backup, const UPDT_PATCH_INFO &item, const std::string &as,
                    std::string &cmd)
{
    const std::string from = std::string(TARV_BOOT_MOUNT_POINT) + "/" + item.szFileName;
    const std::string to = backup + "/" + as;
    cmd = "cp -f " + updt::Q(from) + " " + updt::Q(to);
    tarv::proc::RunSpec spec;
    spec.argv = {"cp", "-f", from, to};
    spec.searchPath = true;
    if (updt::RunBounded(spec, cmd).Succeeded()) {
        if (SyncPath(to, 0))
            return Copy::kDone;
        TARV_LOG(LOG_ERR, "fail to backup images. %s [%m]", cmd.c_str());
        return Copy::kFailed;
    }
    struct stat st;
    if (lstat(from.c_str(), &st) != 0 && errno == ENOENT)
        return Copy::kAbsent;
    TARV_LOG(LOG_ERR, "fail to backup images. %s", cmd.c_str());
    return Copy::kFailed;
}

bool WriteRecord(const std::string &backup, const updt::BootBackupRecord &record)
{
    const std::string marker = backup + "/" + updt::kBootBackupMarker;
    return tarv::file::WriteWholeFile(marker.c_str(), updt::BootBackupRecordText(record), 0644, true) == 0;
}

bool Holds(const std::vector<std::string> &items, const char *name)
{
    return std::find(items.begin(), items.end(), name) != items.end();
}

// Whether a complete backup an earlier run left still holds what the partition had before
// any update touched it. So it does while the partition's manifest is the one it had when
// the backup was made (that run's install never wrote it) or this patch's own (an install
// of this patch was cut off after writing it). Another manifest belongs to a later state:
// the backup is made anew from it, once the partition's images verify against it. Torn by
// a write that was cut off, it does not, and the backup, the one whole state there is,
// stays.
bool StillTheOriginal(const UPDT_RUN &run, const std::optional<updt::BootBackupRecord> &record,
                      const std::optional<std::string> &manifest)
{
    if (record && record->manifest == manifest)
        return true;
    std::string own;
    if (manifest && updt::PatchOwnManifest(run, own) && own == *manifest)
        return true;
    return TARVCksumDirVerify(TARV_BOOT_MOUNT_POINT) != 0;
}

// Completes a kept backup for this run's items: an item the backup lacks and the earlier
// runs did not carry was never touched, and is backed up from the partition now.
bool CompleteKeptBackup(const UPDT_RUN &run, const std::string &backup, std::optional<updt::BootBackupRecord> record)
{
    // A marker that records nothing tells no untouched item; it stays as it is.
    if (!record)
        return true;
    bool added = false;
    for (int i = 0; i < run.nPatchInfo; ++i) {
        const UPDT_PATCH_INFO &item = run.patchInfo[i];
        if (!item.present || Holds(record->items, item.szFileName))
            continue;
        record->items.emplace_back(item.szFileName);
        added = true;
        const std::string to = backup + "/" + item.szFileName;
        struct stat st;
        if (lstat(to.c_str(), &st) == 0)
            continue;
        // Under a name of its own until it is whole: a copy cut off is never taken for it.
        const std::string part = std::string(".") + item.szFileName + ".part";
        std::string cmd;
        const Copy copied = CopyIntoBackup(backup, item, part, cmd);
        if (copied != Copy::kDone) {
            unlink((backup + "/" + part).c_str());
            if (copied == Copy::kAbsent)
                continue;
            return false;
        }
        if (TLIBCFileRename((backup + "/" + part).c_str(), to.c_str()) != 0 || !SyncPath(backup, O_DIRECTORY)) {
            TARV_LOG(LOG_ERR, "fail to backup images. %s [%m]", cmd.c_str());
            return false;
        }
    }
    if (added && !WriteRecord(backup, *record)) {
        TARV_LOG(LOG_ERR, "fail to complete the backup %s [%m]", backup.c_str());
        return false;
    }
    return true;
}

}  // namespace

int TARVBootBackupPatch(UPDT_RUN *run)
{
    const std::string backup = updt::BootBackupDir(*run);
    const std::string partitionManifest = std::string(TARV_BOOT_MOUNT_POINT) + "/" + TARV_CKSUM_MANIFEST;
    std::optional<std::string> manifest;
    {
        std::string text;
        bool missing = false;
        if (updt::ReadWholeFile(partitionManifest, text, missing))
            manifest = std::move(text);
        else if (!missing) {
            TARV_LOG(LOG_ERR, "fail to read %s [%m]", partitionManifest.c_str());
            return -1;
        }
    }

    // A run cut off after its backup may have left the partition's images half replaced:
    // the backup is then the only copy of the images the box booted from.
    if (updt::BootBackupComplete(backup)) {
        std::string text;
        bool missing = false;
        std::optional<updt::BootBackupRecord> record;
        if (updt::ReadWholeFile(backup + "/" + updt::kBootBackupMarker, text, missing))
            record = updt::BootBackupRecordParse(text);
        if (StillTheOriginal(*run, record, manifest)) {
            if (!CompleteKeptBackup(*run, backup, record))
                return -1;
            TARV_LOG(LOG_ERR, "keep the complete backup %s of an unfinished update", backup.c_str());
            UPDTLogWrite("Keep the complete boot image backup of an unfinished update");
            return 0;
        }
        TARV_LOG(LOG_ERR, "the backup %s is of images the partition no longer has, so it is made again",
                 backup.c_str());
    }
    // Any other backup is made again from nothing, so that nothing of it can be restored
    // later (the clean-up logs why it could not be removed).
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
    updt::BootBackupRecord record;
    record.manifest = manifest;
    for (int i = 0; i < run->nPatchInfo; ++i) {
        const UPDT_PATCH_INFO &item = run->patchInfo[i];
        if (!item.present)
            continue;
        record.items.emplace_back(item.szFileName);
        std::string cmd;
        const Copy copied = CopyIntoBackup(backup, item, item.szFileName, cmd);
        if (copied == Copy::kFailed)
            return -1;
        // An optional item may be new to the partition: nothing to back up, and the
        // restore then removes the new copy. A required one must be in the backup.
        if (copied == Copy::kAbsent && item.required) {
            TARV_LOG(LOG_ERR, "fail to backup images. %s", cmd.c_str());
            return -1;
        }
    }
    // The marker goes in last, after the images and the directory itself are on the device.
    if (!SyncPath(backup, O_DIRECTORY) || !SyncPath(run->szVolume, O_DIRECTORY) || !WriteRecord(backup, record)) {
        TARV_LOG(LOG_ERR, "fail to complete the backup %s [%m]", backup.c_str());
        return -1;
    }
    return 0;
}
