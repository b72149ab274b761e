/*
 * Adds the disks of one port class to a list the caller has already allocated, then sorts the
 * whole list, earlier entries included. Having no disk of the class is not an error and gives 0.
 */
#include <syslog.h>

#include <new>

#include "common/log.h"
#include "disk/disk_internal.h"
#include "tarv/error.h"

int TARVExternalDiskPortEnum(DISK_PORT_TYPE type, TLIBSZLIST **ppList)
{
    if (type == DISK_PORT_ERROR || ppList == nullptr || *ppList == nullptr) {
        TARV_LOG(LOG_ERR, "device name list can not be NULL");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<std::string> names;
        bool matched = false;
        if (tarv::disk::PortClassNames(type, names, &matched) != 0)
            return -1;
        // Nothing in "/sys/block" of the pattern: the caller's list stays as it was.
        if (!matched)
            return 0;
        // A failed push returns at once, before the sort, with the names pushed so far still in
        // the list.
        for (const std::string &name : names)
            if (TLIBCSzListPush(ppList, name.c_str()) < 0)
                return -1;
        TLIBCSzListSort(*ppList, TLIB_LIST_SORT_BYTE);
        return 0;
    });
}
