/*
 * Verifies the checksums of the directories a bit mask selects, stopping at the first failure.
 */
#include <syslog.h>

#include <string>

#include "tarv/checksum.h"
#include "updater/boot_patch.h"

int TARVFactoryVerifyPatch(int mask)
{
    if (mask == 0) {
        syslog(LOG_ERR, "%s(%d): invalid parameters.", __func__, __LINE__);
        return -1;
    }
    if (mask & 1) {
        std::string grub = std::string(TARV_BOOT_MOUNT_POINT) + "/" + "boot/grub/";
        if (TARVCksumDirVerify(grub.c_str()) != 0) {
            syslog(LOG_ERR, "%s(%d): fail to verify checksum.", __func__, __LINE__);
            return -1;
        }
    }
    // Mask 1 checks only boot/grub/, 2 only the whole mount point, and 3 both, with boot/grub/
    // first.
    if (mask >= 2 && TARVCksumDirVerify(TARV_BOOT_MOUNT_POINT) != 0) {
        syslog(LOG_ERR, "%s(%d): fail to verify checksum.", __func__, __LINE__);
        return -1;
    }
    return 0;
}
