/*
 * Points the USB copy destination of a type at the default share, or clears it when the existence
 * check answers 0. The name found by the check goes through ShareGet, and the share name and path
 * that come back are what is stored.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "tarv/usbcopy.h"
#include "usbcopy/dest_folder_set.h"
#include "usbcopy/share_hooks.h"

int USBCopySetUsbCopyFolderToDefault(int type)
{
    char name[492] = "";
    const int exists = CheckUsbDefaultFolderExist(type, name, sizeof name);
    if (exists < 0) {
        TARV_LOG(LOG_ERR, "Failed to CheckUsbDefaultFolderExist");
        return -1;
    }
    // Having no default share still counts as success: the destination is cleared and the caller
    // gets 0.
    if (exists == 0) {
        if (tarv::usbcopy::DestFolderSet(type, nullptr, nullptr) != 0) {
            TARV_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
            return -1;
        }
        return 0;
    }
    std::string shareName, sharePath;
    if (tarv::usbcopy::ShareGet(name, &shareName, &sharePath) != 0) {
        TARV_LOG(LOG_ERR, "Failed to get share naming: %s", name);
        return -1;
    }
    if (tarv::usbcopy::DestFolderSet(type, shareName.c_str(), sharePath.c_str()) != 0) {
        TARV_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_USBCOPY_FOLDER_DEFAULT) fail");
        return -1;
    }
    return 0;
}
