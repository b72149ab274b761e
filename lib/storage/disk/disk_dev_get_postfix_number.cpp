/*
 * Finds the number belonging to a device name in two steps: the port type's table gives the GUID,
 * then TARVDiskGuidGetPostfixNumber turns that into the number. Past the null checks, *pNumber is
 * -1 on failure.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/file.h"

int TARVDiskDevGetPostfixNumber(const char *szDevName, int *pNumber, DISK_PORT_TYPE type)
{
    if (szDevName == nullptr || pNumber == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pNumber = -1;
    const char *table;
    if (type == DISK_PORT_ESATA) {
        table = DISK_ESATA_GUID_TAB;
    } else if (type == DISK_PORT_USB) {
        table = DISK_USB_GUID_TAB;
    } else {
        TARV_LOG(LOG_ERR, "DISK_PORT_TYPE unsupported %d", type);
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return -1;
    }
    char guid[256];
    // A result of 0 counts as not found too, so the second step runs only with a GUID that was
    // read.
    if (TLIBCFileGetKeyValue(table, szDevName, guid, sizeof(guid), 0) <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return -1;
    }
    return TARVDiskGuidGetPostfixNumber(guid, pNumber, type);
}
