/*
 * Turns the checksum verification of the boot mount point into 0 or a logged -1.
 */
#include <syslog.h>

#include "tarv/checksum.h"
#include "updater/boot_patch.h"

int TARVBootVerifyPatch(void)
{
    if (TARVCksumDirVerify(TARV_BOOT_MOUNT_POINT) != 0) {
        syslog(LOG_ERR, "%s(%d): fail to copy checksum file.", __func__, __LINE__);
        return -1;
    }
    return 0;
}
