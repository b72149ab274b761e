/*
 * Gives back one use of the high-availability library and unloads it when the last one is gone.
 * Function pointers taken from it must not be called after that.
 */
#include <dlfcn.h>
#include <syslog.h>

#include "common/log.h"
#include "ha/ha_internal.h"
#include "tarv/ha.h"

void TARVHADlClose(void)
{
    if (gHADLHandleRef < 0) {
        TARV_LOG(LOG_ERR, "gHADLHandleRef < 0.");
        gHADLHandleRef = 0;
    } else if (gHADLHandleRef > 0) {
        --gHADLHandleRef;
    } else if (gHADLHandle != nullptr) {
        TARV_LOG(LOG_ERR, "gHADLHandleRef == 0 but gHADLHandle exists.");
    }
    // Also reached when the count was already 0 or was just reset from below 0, so a leftover
    // handle is unloaded too.
    if (gHADLHandleRef == 0 && gHADLHandle != nullptr) {
        dlclose(gHADLHandle);
        gHADLHandle = nullptr;
    }
}
