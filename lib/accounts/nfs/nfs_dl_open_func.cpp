/*
 * Loads the exports parser library on demand and hands out its three functions. The handle is
 * shared by the process and not counted: further opens reuse it, and a single close drops it,
 * after which the function pointers must not be called.
 */
#include <dlfcn.h>

#include "common/log.h"
#include "tarv/nfs.h"

namespace {

void *g_handle = nullptr;

// The symbol, or NULL after logging what the loader said.
void *Fetch(const char *name)
{
    // Clears any older error, so that the check after dlsym sees only what this lookup caused.
    dlerror();
    void *sym = dlsym(g_handle, name);
    if (const char *err = dlerror(); err != nullptr || sym == nullptr) {
        TARV_LOG(LOG_ERR, "dlsym failed. error=(%s)\n", err != nullptr ? err : name);
        return nullptr;
    }
    return sym;
}

}  // namespace

int TARVNFSDlOpenFunc(TARV_SETEXPORTENT_FN *pSet, TARV_GETEXPORTENT_FN *pGet, TARV_ENDEXPORTENT_FN *pEnd)
{
    if (pSet == nullptr || pGet == nullptr || pEnd == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (g_handle == nullptr)
        g_handle = dlopen(NFS_EXPORT_LIB, RTLD_LAZY);
    if (g_handle == nullptr) {
        const char *err = dlerror();
        TARV_LOG(LOG_ERR, "dlopen failed. error = (%s)\n", err != nullptr ? err : "");
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    void *set = Fetch("setexportent");
    // Each lookup needs the one before, so a NULL end stands for a failure of any of the three,
    // and the outputs are then left untouched.
    void *get = set != nullptr ? Fetch("getexportent") : nullptr;
    void *end = get != nullptr ? Fetch("endexportent") : nullptr;
    if (end == nullptr) {
        TARVNFSDlCloseFunc();
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return -1;
    }
    *pSet = reinterpret_cast<TARV_SETEXPORTENT_FN>(set);
    *pGet = reinterpret_cast<TARV_GETEXPORTENT_FN>(get);
    *pEnd = reinterpret_cast<TARV_ENDEXPORTENT_FN>(end);
    return 0;
}

void TARVNFSDlCloseFunc(void)
{
    if (g_handle != nullptr) {
        dlclose(g_handle);
        // Lets a second close do nothing and the next open load the library again.
        g_handle = nullptr;
    }
}
