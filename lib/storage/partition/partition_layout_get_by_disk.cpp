/*
 * Finds the one layout version shared by all disks of a list. Each disk must match a known layout
 * for the system's RAID setting, and the first that does not, or that differs from the disk before
 * it, ends the call with -1. The caller's version is written only after all disks have passed.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/partition.h"

int TARVPartitionLayoutGetByDisk(TLIBSZLIST *pDisks, int *pVersion)
{
    if (pDisks == nullptr || pDisks->nItem <= 0 || pVersion == nullptr) {
        TARV_LOG(LOG_ERR, "BAD PARAMETERS");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int kind = TLIBCConfSupportRaid();
    int last = 0;
    for (int i = 0; i < pDisks->nItem; ++i) {
        const char *disk = TLIBCSzListGet(pDisks, i);
        int version = 0;
        if (TARVPartitionCheckLayout(disk, kind, &version) != 1) {
            TARV_LOG(LOG_ERR, "Partition layout is not recognized on disk '%s'", disk);
            return -1;
        }
        // The first disk has none before it to compare with.
        if (i > 0 && version != last) {
            TARV_LOG(LOG_ERR, "Partition layout is not the same of disk '%s' (layout version: %d), last version layout "
                     "is '%d'",
                     disk, version, last);
            return -1;
        }
        last = version;
    }
    *pVersion = last;
    return 0;
}
