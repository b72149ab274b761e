/*
 * Looks up the default USB copy share and returns 1 with its name in buf, 0 when there is no such
 * share, or -1 on other errors.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/usbcopy.h"
#include "usbcopy/share_hooks.h"

int CheckUsbDefaultFolderExist(int type, char *buf, int cbBuf)
{
    if (buf == nullptr || type == 0) {
        TARV_LOG(LOG_ERR, "Bad parameter");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (tarv::usbcopy::ShareGet(TARV_USBCOPY_FOLDER_DEFAULT, nullptr, nullptr) != 0)
        return TLIBCErrGet() == TLIB_ERR_SHARE_NOT_FOUND ? 0 : -1;
    // The size includes the terminator, so the memcpy below leaves buf terminated.
    constexpr size_t kNeeded = sizeof TARV_USBCOPY_FOLDER_DEFAULT;
    if (cbBuf < 0 || static_cast<size_t>(cbBuf) < kNeeded) {
        TARV_LOG(LOG_ERR, "Bad parameter");
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    std::memcpy(buf, TARV_USBCOPY_FOLDER_DEFAULT, kNeeded);
    return 1;
}
