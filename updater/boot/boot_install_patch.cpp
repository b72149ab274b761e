/*
 * Copies the boot files a patch carries onto the boot partition and updates the partition's
 * checksum manifest. A plain install gathers the patch manifest's lines in a temporary file and
 * puts that in place after the last item; a reinstall replaces lines in the existing manifest, and
 * only when the system and the patch have the same build number. The items' present flags must be
 * set beforehand. A failure returns at once and leaves the files already copied where they are.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "boot/boot_backup.h"
#include "boot/boot_install.h"
#include "boot_shell.h"
#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "libconfigupdate/execute.h"
#include "updater/boot_patch.h"
#include "tarv/checksum.h"
#include "updater/config_update.h"
#include "updater/updater.h"
#include "updater/version.h"

int TARVBootInstallPatch(UPDT_RUN *run, int reinstall) { return updt::BootInstallPatch(run, reinstall, nullptr); }

bool updt::AppendPatchManifestLines(const UPDT_RUN &run, const UPDT_PATCH_INFO &item, const std::string &path,
                                    std::string &command)
{
    // This text is for the log. The command really run is the argument list below, with its output
    // sent to a descriptor instead of through a shell redirection.
    command = std::string("/bin/grep -i ") + updt::Q(item.szFileName) + " " + TARV_CKSUM_MANIFEST + " >> " +
              updt::Q(path);
    // grep's output is appended to the new manifest; no line matching is a failure.
    tarv::UniqueFd out(open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    tarv::proc::RunSpec spec;
    spec.argv = {"/bin/grep", "-i", item.szFileName, TARV_CKSUM_MANIFEST};
    spec.out = tarv::proc::RunOut::kFd;
    spec.outFd = out.get();
    // The file must already exist, since the open does not create it; if the open failed, grep is
    // not started. The patch directory goes along because the manifest is named without a path.
    return out && updt::RunBounded(spec, command, run.szPatchDir).Succeeded();
}

bool updt::PatchOwnManifest(const UPDT_RUN &run, std::string &manifest)
{
    tarv::TempFile lines("/tmp/" TARV_CKSUM_MANIFEST ".own.XXXXXX");
    if (!lines.ok())
        return false;
    // The same items must be gathered in the same order as in BootInstallPatch: the backup
    // compares this text with the partition's manifest as a whole, and any difference would hide
    // that this patch wrote it.
    for (int i = 0; i < run.nPatchInfo; ++i) {
        const UPDT_PATCH_INFO &item = run.patchInfo[i];
        std::string cmd;
        if (item.present && strcmp(item.szFileName, TARV_CKSUM_MANIFEST) != 0 &&
            !AppendPatchManifestLines(run, item, lines.path(), cmd))
            return false;
    }
    bool missing = false;
    return ReadWholeFile(lines.path(), manifest, missing);
}

int updt::BootInstallPatch(UPDT_RUN *run, int reinstall, const UPDT_PATCH_VERSION *parsed)
{
    // Stays zeroed in a plain install with a parsed record, where the build number is not used.
    UPDT_SYS_VERSION sys{};
    UPDT_PATCH_VERSION read{};
    // Points to the caller's record or, when there is none, to the local one read below.
    const UPDT_PATCH_VERSION *patch = parsed;
    int outCode = 0;
    // The running system's build matters only for a reinstall; otherwise its record is
    // read here just when nobody has read it yet.
    if ((reinstall || parsed == nullptr) && UPDTSysVersionGet("/", &sys, &outCode) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get sys (/) info");
        return outCode;
    }
    if (patch == nullptr) {
        if (UPDTPatchVersionGet(run->szPatchDir, &read, &outCode) != 0) {
            TARV_LOG(LOG_ERR, "Failed to get patch (%s) info", run->szPatchDir);
            return outCode;
        }
        patch = &read;
    }

    // The partition's new manifest is built from the patch manifest's lines of the
    // installed items, in a fresh file of /tmp (a fixed name there could be a planted link).
    tarv::TempFile manifest("/tmp/" TARV_CKSUM_MANIFEST ".tmp.XXXXXX");
    if (!manifest.ok()) {
        TARV_LOG(LOG_ERR, "Fail to get checksum. [%m]");
        return -1;
    }
    const std::string partitionManifest = std::string(TARV_BOOT_MOUNT_POINT) + "/" + TARV_CKSUM_MANIFEST;
    const std::string patchDir = run->szPatchDir;
    const std::string patchManifest = patchDir + "/" + TARV_CKSUM_MANIFEST;
    for (int i = 0; i < run->nPatchInfo; ++i) {
        const UPDT_PATCH_INFO &item = run->patchInfo[i];
        // The partition's manifest is rebuilt, never copied from the patch.
        if (!item.present || strcmp(item.szFileName, TARV_CKSUM_MANIFEST) == 0)
            continue;
        // The checksum line is dealt with before the file is copied, so an item without a line in
        // the patch manifest stops a plain install while the partition still has its old file.
        if (!reinstall) {
            std::string cmd;
            if (!updt::AppendPatchManifestLines(*run, item, manifest.path(), cmd)) {
                TARV_LOG(LOG_ERR, "Fail to get checksum. [%s]", cmd.c_str());
                return -1;
            }
        } else if (sys.buildNumber == patch->buildNumber &&
                   UPDTCksumLineReplace(patchManifest.c_str(), partitionManifest.c_str(), item.szFileName) != 0) {
            TARV_LOG(LOG_ERR, "Fail to get update [%s] to checksum.tarv.",
                     item.szFileName);
            return -1;
        }
        // The item is named relative to the patch directory, which is passed as the place to run
        // in.
        if (!updt::RunTool({"/bin/cp", "-f", item.szFileName, TARV_BOOT_MOUNT_POINT}, patchDir)) {
            TARV_LOG(LOG_ERR, "fail to install patch.");
            return -1;
        }
    }

    // The manifest goes in after every image. An install cut off earlier leaves the old manifest,
    // by which a later run's backup step knows that its kept backup still holds the original
    // images.
    if (!reinstall) {
        std::string cmd = "/bin/cp -f " + updt::Q(manifest.path()) + " " + updt::Q(partitionManifest);
        int r = updt::RunTool({"/bin/cp", "-f", manifest.path(), partitionManifest}) ? 0 : -1;
        if (r != 0) {
            TARV_LOG(LOG_ERR, "Cmd [%s] fail, ret = %d [%m]", cmd.c_str(), r);
            return -1;
        }
    }
    // The copies may so far exist only in memory, so success is reported only after a sync that
    // worked.
    tarv::proc::RunSpec sync;
    sync.argv = {"/bin/sync"};
    int r = updt::RunBounded(sync, "/bin/sync").StatusOrFail();
    if (r != 0) {
        TARV_LOG(LOG_ERR, "Cmd [%s] fail, ret = %d", "/bin/sync", r);
        return -1;
    }
    return 0;
}
