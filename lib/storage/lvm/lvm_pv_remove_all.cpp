#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/disk.h"
#include "tarv/lvm.h"

int TARVLVMPVRemoveAll(void)
{
    // A tool that reports success and leaves the volume in place must not keep the sweep
    // going for ever: at most one pass more than the first pass listed volumes.
    int passesLeft = -1;
    for (;;) {
        LVM_PV_SB_LIST *list = nullptr;
        if (TARVLVMPvscan() != 0)
            return -1;
        const int count = TARVLVMPVSBEnum(&list);
        if (count < 0)
            return -1;
        if (passesLeft < 0)
            passesLeft = count + 1;
        int removed = 0;
        for (LVM_PV_SB_LIST *n = list; n != nullptr; n = n->next) {
            // Spaces live only on internal and expansion-unit disks; a user's disk on an
            // eSATA or USB port keeps whatever LVM it carries.
            const DISK_PORT_TYPE port = TARVExternalDiskPortCheck(n->pv->szPVPath);
            if (port != DISK_PORT_INTERNAL && port != DISK_PORT_EUNIT)
                continue;
            if (strncmp(n->pv->szVGPath, "/dev/vg", 7) == 0)
                TARVLVMRemove(n->pv->szVGPath, nullptr);
            if (TARVLVMPVRemove(n->pv->szPVPath) == 0)
                ++removed;
        }
        TARVLVMPVSBListFree(list);
        if (removed == 0 || --passesLeft <= 0)
            return 0;
    }
}
