/*
 * Finds a device's bus and device numbers by looking up its name in the USB device table and
 * reading the last two parts of the path stored there.
 */
#include <syslog.h>

#include <cstdlib>
#include <cstring>

#include "tarv/file.h"
#include "tarv/usb.h"

int TARVUSBIGetNumByName(const char *szDevName, int *pBusNo, int *pDevNo)
{
    if (szDevName == nullptr || pBusNo == nullptr || pDevNo == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error", "TARVUSBIGetNumByName", __LINE__);
        return -1;
    }
    char value[255];
    if (TLIBCFileGetKeyValue(USB_DEV_TAB, szDevName, value, sizeof(value), 0) <= 0) {
        syslog(LOG_ERR, "%s(%d): fail to get the value for key [%s]", "TARVUSBIGetNumByName", __LINE__, szDevName);
        return -1;
    }
    // ".../<bus>/<device>": the device number last, the bus number before it.
    char *slash = strrchr(value, '/');
    // For "/proc/bus/usb/001/004" the device number is 4 and the bus number 1; base 10 keeps the
    // leading zeros from meaning octal.
    if (slash == nullptr) {
        syslog(LOG_ERR, "%s(%d): format error, szValue = [%s]", "TARVUSBIGetNumByName", __LINE__, value);
        return -1;
    }
    *pDevNo = static_cast<int>(strtol(slash + 1, nullptr, 10));
    *slash = '\0';
    // The string now ends where the last slash was, so this search finds the one before it. If
    // there is none, *pDevNo has already been written.
    slash = strrchr(value, '/');
    if (slash == nullptr) {
        syslog(LOG_ERR, "%s(%d): format error, szValue = [%s]", "TARVUSBIGetNumByName", __LINE__, value);
        return -1;
    }
    *pBusNo = static_cast<int>(strtol(slash + 1, nullptr, 10));
    return 0;
}
