/*
 * Decides whether a patch may be installed and returns 0 or the code of the first check that
 * fails. The patch's own record is read first because the later checks compare it with the system
 * partition, the running system and the internal volumes. A network install then repeats the
 * version check against the system on the disk. The filled record stays with the caller.
 */
#include <syslog.h>
#include <strings.h>

#include <cstring>

#include "common/log.h"
#include "mount/mount.h"
#include "updater/updater.h"
#include "updater/version.h"

namespace {

constexpr char kNoRoomMessage[] =
    "System volume is insufficient to extract upgrade patch, please backup all files and restore to factory "
    "default.";

// Inside the installer the disk's own system must accept the patch too.
int CheckInstalledDisk(const UPDT_PATCH_VERSION *patch)
{
    if (!updt::MountDiskSystem())
        return UPDT_ERR_MOUNT_ROOT;
    UPDT_SYS_VERSION disk;
    int code = 0;
    if (UPDTSysVersionGet(UPDT_ROOT_MOUNT, &disk, &code) != 0)
        return 0;  // no usable system on the disk: nothing the patch must respect
    if (UPDTVersionCheck(&disk, patch, 1, 1, &code) != 0)
        return code;
    return 0;
}

int Analyze(const UPDT_RUN &run, int networkInstall, UPDT_PATCH_VERSION *patch)
{
    memset(patch, 0, sizeof(*patch));
    int code = 0;
    if (UPDTPatchVersionGet(run.szPatchDir, patch, &code) != 0)
        return code;

    // A partition size that cannot be learned also counts as no room, so that failure ends here
    // with the same message.
    if (!UPDTSysPartHasRoom(patch->extractSize)) {
        UPDTExtraMessageSet(kNoRoomMessage);
        return UPDT_ERR_SPACE;
    }

    UPDT_SYS_VERSION sys;
    if (UPDTSysVersionGet("/", &sys, &code) != 0)
        return code;
    if (UPDTVersionCheck(&sys, patch, networkInstall, 0, &code) != 0)
        return code;

    // Case is ignored and at most the first 32 characters are compared.
    if (strncasecmp(sys.unique, patch->unique, 32) != 0) {
        TARV_LOG(LOG_ERR, "Org Unique = [%s], New Unique=[%s]", sys.unique,
                 patch->unique);
        return UPDT_ERR_MODEL;
    }

    if (CheckPackageSize(patch) != 0)
        return UPDT_ERR_SPACE;

    // The disk check comes last because it is the one step that mounts something.
    return networkInstall ? CheckInstalledDisk(patch) : 0;
}

}  // namespace

int UPDTAnalyzePatch(UPDT_RUN *run, int networkInstall, UPDT_PATCH_VERSION *patch)
{
    if (run == nullptr || patch == nullptr)
        return UPDT_ERR_PATCH_VERSION;
    int result = Analyze(*run, networkInstall, patch);
    // Inside the installer every way out leaves the disk's system partition unmounted.
    if (networkInstall)
        UPDTUmount(UPDT_ROOT_MOUNT);
    return result;
}
