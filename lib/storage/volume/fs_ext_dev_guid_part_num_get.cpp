// Declared with the file-system calls (tarv/fs.h) but built on the volume path parser and
// the mount table, so it lives with the volume module, which stands above fs.
#include <cstdio>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/fs.h"
#include "tarv/volume.h"

// Gets the GUID and partition number of the external disk behind a path, taking the GUID from the
// table of the disk's port. Returns 1 with both outputs set, -1 on failure, and 0 with both
// untouched for an internal volume or a port that is neither USB nor eSATA.
int TARVFSExtDevGuidPartNumGet(const char *szPath, char *szGuid, int cbGuid, int *pPartNo)
{
    if (szPath == nullptr || szGuid == nullptr || cbGuid <= 0 || pPartNo == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    VOLUME_PATH_INFO where{};
    if (TARVVolumePathParse(szPath, &where) != 0) {
        TARV_LOG(LOG_ERR, "Fail to parse volume path of [%s]", szPath);
        return -1;
    }
    if (where.kind == VOLUME_KIND_INTERNAL || where.kind == VOLUME_KIND_INTERNAL_X)
        return 0;
    TARVVOLINFOLIST info{};
    if (TARVMountVolInfoGet(szPath, &info) != 0) {
        TARV_LOG(LOG_ERR, "Fail to get mount volume info of [%s]", szPath);
        return -1;
    }
    const char *table = nullptr;
    switch (TARVExternalDiskPortCheck(info.szDevPath)) {
    case DISK_PORT_USB:
        table = DISK_USB_GUID_TAB;
        break;
    case DISK_PORT_ESATA:
        table = DISK_ESATA_GUID_TAB;
        break;
    default:
        return 0;
    }
    char disk[32] = "";
    int partNo = 0;
    // The letters end where the digits begin: "/dev/sdq1" gives "sdq" and 1, while "/dev/sdq"
    // gives the name alone and got is 1. The width 31 leaves room for the terminating null.
    const int got = sscanf(info.szDevPath, "/dev/%31[a-z]%d", disk, &partNo);
    if (got < 1) {
        TARV_LOG(LOG_ERR, "Fail to parse dev name and partition number from [%s]", info.szDevPath);
        return -1;
    }
    if (got == 1)
        partNo = 0;
    if (TLIBCFileGetKeyValue(table, disk, szGuid, cbGuid, 0) <= 0) {
        TARV_LOG(LOG_ERR, "Failed to get GUID of %s from %s", disk, table);
        return -1;
    }
    *pPartNo = partNo;
    return 1;
}
