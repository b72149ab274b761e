/*
 * Counts how many disks of a list sit in the internal container and how many in expansion units,
 * and classes the list as internal, expansion unit or cross. Paths that are null or can't be
 * parsed are skipped, and disks in other containers count for neither side.
 */
#include <set>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/space.h"

int TARVSpaceDiskListContainerType(TLIBSZLIST *diskList, SPACE_CONTAINER_COUNT *counts)
{
    if (diskList == nullptr || counts == nullptr) {
        TARV_LOG(LOG_DEBUG, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        int internal = 0;
        int eunit = 0;
        std::set<int> units;
        for (int i = 0; i < diskList->nItem; ++i) {
            const char *path = TLIBCSzListGet(diskList, i);
            if (path == nullptr)
                continue;
            DISK_LOCATION loc{};
            if (TARVDiskPathParse(path, &loc) != 0) {
                TARV_LOG(LOG_DEBUG, "Bad disk path: %s", path);
                continue;
            }
            if (loc.container == DISK_CONTAINER_INTERNAL) {
                ++internal;
            } else if (loc.container == DISK_CONTAINER_EUNIT) {
                ++eunit;
                // The set keeps each unit letter once, so its size is the number of different
                // units.
                units.insert(loc.unitLetter);
            }
        }
        // The counts are written before the check below: when it returns -1 they are both 0 and
        // containerType is left as it was.
        counts->internalCount = internal;
        counts->eunitCount = eunit;
        if (internal == 0 && eunit == 0) {
            TARV_LOG(LOG_DEBUG, "Impossible!! internal/ebox disk Count are both 0");
            return -1;
        }
        // Two internal disks plus one in a unit are cross, and so are two disks in two different
        // units. Three disks in the same unit are not.
        if (eunit > 0 && (internal > 0 || units.size() > 1))
            counts->containerType = SPACE_CONTAINER_CROSS;
        else if (eunit == 0)
            counts->containerType = SPACE_CONTAINER_INTERNAL;
        else
            counts->containerType = SPACE_CONTAINER_EUNIT;
        return 0;
    });
}
