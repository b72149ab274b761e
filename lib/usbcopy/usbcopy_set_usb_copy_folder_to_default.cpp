/*
 * Points the USB copy destination for a type at its default folder's share, or sets it with a null
 * share when that folder doesn't exist. Both count as success.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/share.h"
#include "tarv/usbcopy.h"

int USBCopySetUsbCopyFolderToDefault(int type)
{
    char name[492] = "";
    const int exists = CheckUsbDefaultFolderExist(type, name, sizeof name);
    if (exists < 0) {
        TARV_LOG(LOG_ERR, "Failed to CheckUsbDefaultFolderExist");
        return -1;
    }
    // Zero means no default folder, so name is not looked up.
    if (exists == 0) {
        if (USBCopySetDestFolder(type, nullptr) != 0) {
            TARV_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
            return -1;
        }
        return 0;
    }
    TARVSHARE *share = nullptr;
    if (TARVShareGet(name, &share) != 0) {
        TARVShareFree(share);
        TARV_LOG(LOG_ERR, "Failed to get share naming: %s", name);
        return -1;
    }
    const int rc = USBCopySetDestFolder(type, share);
    // The share is released before rc is tested, so both outcomes free it.
    TARVShareFree(share);
    if (rc != 0) {
        TARV_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_USBCOPY_FOLDER_DEFAULT) fail");
        return -1;
    }
    return 0;
}
