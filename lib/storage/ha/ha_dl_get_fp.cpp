/*
 * Looks up a function in the high-availability library, loading it if needed. A result of 0 takes
 * one use, which the caller must give back with TARVHADlClose; -1 and -2 take none.
 */
#include <dlfcn.h>
#include <syslog.h>

#include "common/log.h"
#include "ha/ha_internal.h"
#include "tarv/error.h"
#include "tarv/ha.h"

int TARVHADlGetFP(const char *name, void **fn)
{
    if (fn == nullptr || name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Failed to TARVHADlGetFP: %s.\n", name != nullptr ? name : "");
        return -1;
    }
    const int rc = TARVHADlInit();
    if (rc == -1) {
        TARV_LOG(LOG_ERR, "Failed to TARVHADlGetFP: %s.\n", name);
        return -1;
    }
    if (rc == -2)
        return -2;
    // A missing symbol still returns 0, with null in *fn, so the caller must test the pointer
    // before calling it.
    dlerror();
    *fn = dlsym(gHADLHandle, name);
    return 0;
}
