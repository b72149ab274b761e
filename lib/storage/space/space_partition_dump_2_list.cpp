/*
 * Flattens a chain of partition plans into one list of strings, in chain order and then in each
 * node's disk order.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/space.h"

int TARVSpacePartitionDump2List(SPACE_PARTITION_LIST *plan, TLIBSZLIST **ppList)
{
    if (plan == nullptr || ppList == nullptr || *ppList == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (SPACE_PARTITION_LIST *node = plan; node != nullptr; node = node->next) {
        const int count = node->pDisks != nullptr ? node->pDisks->nItem : 0;
        for (int i = 0; i < count; ++i) {
            const char *disk = TLIBCSzListGet(node->pDisks, i);
            char path[16];
            const char *item = disk;
            // A partition number of -1 means the whole disk, so the disk's own path is pushed
            // instead of a partition path.
            if (node->partNo != -1) {
                if (TARVDiskDevicePartitionPathGet(disk, node->partNo, path, sizeof(path)) != 0) {
                    TARV_LOG(LOG_ERR, "Failed to get partition %d of %s", node->partNo, disk);
                    return -1;
                }
                item = path;
            }
            // A failure here or above keeps the entries pushed so far, so after -1 the list may
            // hold part of the plan.
            if (TLIBCSzListPush(ppList, item) < 0)
                return -1;
        }
    }
    return 0;
}
