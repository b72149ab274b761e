/*
 * Tells which unit a disk sits in and at which position. Outside an expansion unit the given
 * location is the answer; inside one, the disk is looked up in the disk lists of the attached
 * hosts, and the outputs are set only on a match.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/ebox.h"

int TARVDiskGetCnridxShift(const DISK_LOCATION *pLocation, const char *szDiskPath, int *pUnit, int *pPosition)
{
    if (pLocation == nullptr || szDiskPath == nullptr || pUnit == nullptr || pPosition == nullptr) {
        TARV_LOG(LOG_ERR, "bad paramters");
        return -1;
    }
    if (pLocation->container != DISK_CONTAINER_EUNIT) {
        *pUnit = pLocation->unitLetter;
        *pPosition = pLocation->position;
        return 0;
    }

    char disk[32];
    if (TARVDiskPartitionNumGet(szDiskPath, disk, sizeof(disk)) < 0) {
        TARV_LOG(LOG_ERR, "Failed to get device name");
        return -1;
    }
    // Five more bytes than disk hold the "/dev/" prefix, so the longest name, 31 characters and a
    // NUL, still fits whole.
    char path[sizeof(disk) + 5];
    snprintf(path, sizeof(path), "%s%s", strncmp(disk, "/dev", 4) == 0 ? "" : "/dev/", disk);

    tarv::EBoxHostListOwner hosts;
    if (!TARVEBoxIsSupport() || TARVEBoxHostInfoEnum(tarv::Addr(hosts)) < 0) {
        TARV_LOG(LOG_ERR, "Failed to enum ebox");
        return -1;
    }
    int ret = -1;
    for (EBOX_HOST_INFO *h = hosts.get(); h != nullptr; h = h->pNext) {
        // Hosts that are off or have no disk list are passed over, not treated as errors.
        if (!DiskEBoxHostIsPowerOn(h) || h->pDiskList == nullptr)
            continue;
        // List indexes start at 0 and positions at 1, so the first disk listed is position 1.
        const int index = TLIBCSzListFind(h->pDiskList, path);
        if (index >= 0) {
            *pUnit = h->unitSeq;
            *pPosition = index + 1;
            ret = 0;
            break;
        }
    }
    if (ret != 0)
        TARV_LOG(LOG_ERR, "Cant't find the location of %s", path);
    return ret;
}
