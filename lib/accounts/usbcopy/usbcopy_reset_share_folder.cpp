/*
 * When the deleted share is the USB copy destination, points that setting at the default share, or
 * clears it if the default share is the one deleted. Returns 1 when it acted, 0 when the two names
 * differ and -1 on failure.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/usbcopy.h"
#include "usbcopy/dest_folder_set.h"

int USBCopyResetShareFolder(int type, const char *szDest, const char *szDeleted)
{
    if (szDest == nullptr || szDeleted == nullptr || type == 0) {
        TARV_LOG(LOG_ERR, "Bad parameter");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (std::strcmp(szDest, szDeleted) != 0)
        return 0;
    // The default share itself is gone: falling back to it again would name nothing.
    if (std::strcmp(szDest, TARV_USBCOPY_FOLDER_DEFAULT) == 0) {
        if (tarv::usbcopy::DestFolderSet(type, nullptr, nullptr) != 0) {
            TARV_LOG(LOG_ERR, "USBCopySetDestFolder(SZK_EMPTY_FOLDER_DEFAULT) fail");
            return -1;
        }
        return 1;
    }
    // The callee's 0 becomes 1, because 0 from here already means the destination was left alone.
    return USBCopySetUsbCopyFolderToDefault(type) == 0 ? 1 : -1;
}
