/*
 * Loads the high-availability library on first use and counts its users. The handle and the count
 * defined here are shared with the lookup and close functions, and each 0 returned must be matched
 * by one close. -2 says that high availability is not running, -1 that loading or initialisation
 * failed.
 */
#include <dlfcn.h>
#include <syslog.h>

#include "common/log.h"
#include "ha/ha_internal.h"
#include "tarv/ha.h"

void *gHADLHandle = nullptr;
int gHADLHandleRef = 0;

int TARVHADlInit(void)
{
    if (gHADLHandleRef < 0) {
        TARV_LOG(LOG_ERR, "gHADLHandleRef < 0.");
        gHADLHandleRef = 0;
    }
    // Once loaded, the library is only counted; neither the running check nor the initialisation
    // is repeated.
    if (gHADLHandle != nullptr) {
        ++gHADLHandleRef;
        return 0;
    }
    if (TARVHAIsRunning() != 1)
        return -2;
    void *handle = dlopen(TARV_HA_LIB_PATH, RTLD_LAZY);
    if (handle == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to dlopen.\n");
        return -1;
    }
    // A library whose initialisation failed is never used: it is unloaded again and the
    // next call starts over.
    dlerror();
    void *sym = dlsym(handle, "HAEnvPathInit");
    // dlsym may return null for a symbol that exists, so dlerror, cleared just before, is what
    // tells a failed lookup.
    if (const char *err = dlerror(); err != nullptr) {
        TARV_LOG(LOG_ERR, "Failed to dlsym: %s\n", err);
        dlclose(handle);
        return -1;
    }
    if (sym == nullptr) {
        TARV_LOG(LOG_ERR, "null function pointer.\n");
        dlclose(handle);
        return -1;
    }
    if (reinterpret_cast<HAEnvPathInitFn>(sym)() == -1) {
        TARV_LOG(LOG_ERR, "Failed to HAEnvPathInit.\n");
        dlclose(handle);
        return -1;
    }
    // Published only after initialisation succeeded, so the failures above leave the shared handle
    // and count unchanged.
    gHADLHandle = handle;
    ++gHADLHandleRef;
    return 0;
}
