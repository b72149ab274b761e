/*
 * Finds the partition layout version shared by all the given disks. A disk whose layout is not
 * recognized, or differs from that of the disk before it, ends the search with -1, and *pVersion
 * is written only on success.
 */
#include <syslog.h>

#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/partition.h"

int TARVPartitionLayoutGetByDisk(TLIBSZLIST *pDisks, int *pVersion)
{
    if (pDisks == nullptr || pDisks->nItem <= 0 || pVersion == nullptr) {
        syslog(LOG_ERR, "%s:%d BAD PARAMETERS", __FILE_NAME__, __LINE__);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int kind = TLIBCConfSupportRaid();
    int last = 0;
    for (int i = 0; i < pDisks->nItem; ++i) {
        const char *disk = TLIBCSzListGet(pDisks, i);
        int version = 0;
        if (TARVPartitionCheckLayout(disk, kind, &version) != 1) {
            syslog(LOG_ERR, "%s:%d Partition layout is not recognized on disk '%s'", __FILE_NAME__, __LINE__, disk);
            return -1;
        }
        // The first disk has nothing to be compared with; versions 7, 7, 9 fail at the third disk.
        if (i > 0 && version != last) {
            syslog(LOG_ERR,
                   "%s:%d Partition layout is not the same of disk '%s' (layout version: %d), last version layout "
                   "is '%d'",
                   __FILE_NAME__, __LINE__, disk, version, last);
            return -1;
        }
        last = version;
    }
    *pVersion = last;
    return 0;
}
