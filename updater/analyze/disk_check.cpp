/*
 * Checks a patch against the system already on the disk, for a network install only; any other
 * call gets -1 before anything is mounted. The disk's version is read before the patch's record,
 * so a disk without a usable system passes without the patch being read.
 */
#include <syslog.h>

#include "common/log.h"
#include "mount/mount.h"
#include "updater/updater.h"
#include "updater/version.h"

namespace {

int CheckDisk(const char *patchPath)
{
    if (!updt::MountDiskSystem())
        return UPDT_ERR_MOUNT_ROOT;
    UPDT_SYS_VERSION disk;
    int code = 0;
    if (UPDTSysVersionGet(UPDT_ROOT_MOUNT, &disk, &code) != 0)
        return 0;  // nothing installed that the patch must respect
    UPDT_PATCH_VERSION patch;
    if (UPDTPatchVersionGet(patchPath, &patch, &code) != 0)
        return code;
    if (UPDTVersionCheck(&disk, &patch, 1, 1, &code) != 0)
        return code;
    return 0;
}

}  // namespace

int UPDTDiskCheck(const char *patchPath, int networkInstall)
{
    if (!networkInstall) {
        TARV_LOG(LOG_ERR, "Bad parameters: is network install: %d", 0);
        return -1;
    }
    int result = CheckDisk(patchPath);
    UPDTUmount(UPDT_ROOT_MOUNT);
    return result;
}
