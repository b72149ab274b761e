#include <syslog.h>

#include "common/log.h"
#include "tarv/lvm.h"

int TARVLVMRemove(const char *vgPath, TLIBSZLIST *pvs)
{
    if (vgPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // Each step goes on after a failed one: whatever can be removed is.
    if (TARVLVMVGRemove(vgPath) != 0)
        TARV_LOG(LOG_ERR, "failed to remove VG %s", vgPath);
    if (pvs != nullptr)
        for (int i = 0; i < pvs->nItem; ++i)
            TARVLVMPVRemove(TLIBCSzListGet(pvs, i));
    TARVLVMRemoveDev(vgPath);
    return 0;
}
