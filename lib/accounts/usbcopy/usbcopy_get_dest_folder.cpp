#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/usbcopy.h"
#include "usbcopy/share_hooks.h"

namespace {

// Puts the default destination in place and reads it back.
int Repair(int type, char *buf, int cbBuf)
{
    if (USBCopySetUsbCopyFolderToDefault(type) != 0) {
        TARV_LOG(LOG_ERR, "Failed to set destination folder of USB device copy");
        return -1;
    }
    return USBCopyDestFolderKeyGet(type, buf, cbBuf) < 0 ? -1 : 0;
}

}  // namespace

int USBCopyGetDestFolder(int type, char *buf, int cbBuf)
{
    if (buf == nullptr || type == 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int got = USBCopyDestFolderKeyGet(type, buf, cbBuf);
    if (got < 0) {
        TARV_LOG(LOG_ERR, "Failed to get destination folder of USB device copy");
        return -1;
    }
    if (got == 0)
        return Repair(type, buf, cbBuf);
    if (buf[0] == '\0')
        return 0;
    if (tarv::usbcopy::ShareGet(buf, nullptr, nullptr) == 0)
        return 0;
    // Only a share that is gone is replaced: a busy or broken share database must not
    // throw away the destination the user chose.
    if (TLIBCErrGet() != TLIB_ERR_SHARE_NOT_FOUND)
        return -1;
    return Repair(type, buf, cbBuf);
}
