#include <dlfcn.h>
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/space.h"

void *SpaceLibSymbolGet(void **phLib, const char *szLibPath, const char *szSymbol)
{
    if (phLib == nullptr || szSymbol == nullptr || (*phLib == nullptr && szLibPath == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    void *hLib = *phLib;
    const bool opened = hLib == nullptr;
    if (opened) {
        hLib = dlopen(szLibPath, RTLD_LAZY | RTLD_NODELETE);
        if (hLib == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to dlopen [%s], errno=%m.", szLibPath);
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return nullptr;
        }
    }
    dlerror();
    void *sym = dlsym(hLib, szSymbol);
    if (const char *err = dlerror(); err != nullptr || sym == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to dlsym, errno=%s.", err != nullptr ? err : "NULL symbol");
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        // A library opened here and not handed over would stay open with no one to close it.
        if (opened)
            dlclose(hLib);
        return nullptr;
    }
    *phLib = hLib;
    return sym;
}

void SpaceLibClose(void *hLib)
{
    if (hLib != nullptr)
        dlclose(hLib);
}
