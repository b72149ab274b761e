/*
 * Fills in the details of a USB device by turning its name into a bus and device number and
 * looking those up in the kernel's list.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tarv/error.h"
#include "tarv/usb.h"

int TARVUSBDevGetInfo(const char *szDevName, USB_DEV_INFO *pInfo)
{
    if (szDevName == nullptr || pInfo == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char path[128];
    const int n = snprintf(path, sizeof(path), "/dev/%s", szDevName);
    // "/dev/" and the NUL leave room for 122 characters of name; a longer one is refused rather
    // than cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // An empty card reader has no medium: nothing to tell about it, and no error either.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    // Other open failures do not end the call, since the lookup below needs no open device.
    if (fd < 0 && errno == ENOMEDIUM)
        return -1;
    if (fd >= 0)
        close(fd);
    int busNo = 0, devNo = 0;
    if (TARVUSBIGetNumByName(szDevName, &busNo, &devNo) != 0) {
        syslog(LOG_ERR, "%s: get devnum & busnum for [%s]", "TARVUSBDevGetInfo", szDevName);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return USBDevInfoParse(szDevName, pInfo, busNo, devNo);
}
