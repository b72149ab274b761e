/*
 * Reads the marker sector into the caller's buffer, which must hold a whole sector, and compares
 * its beginning.
 */
#include <cstring>

#include "tarv/disk.h"
#include "tarv/usb.h"

int TARVUSBBkpDiskMarkCheck(const char *szDevPath, char *pBuf)
{
    if (szDevPath == nullptr || pBuf == nullptr)
        return -1;
    if (TARVReadOneSectorFromDev(szDevPath, USB_BKP_MARKER_SECTOR, pBuf) != 0)
        return -1;
    // The marker with its NUL.
    return memcmp(pBuf, USB_BKP_MARKER, sizeof(USB_BKP_MARKER)) == 0 ? 0 : -1;
}
