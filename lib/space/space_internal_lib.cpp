/*
 * Loads functions from shared libraries at run time and plans the disks of a space by its type.
 * SpaceLibSymbolGet opens a library or reuses an open handle, which SpaceLibClose later closes.
 * TARVSpaceDiskInitByType works apart from them: it picks a planner by space type and passes the
 * resulting list to the caller.
 */
#include <dlfcn.h>
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/space.h"

// A null *phLib asks for szLibPath to be opened; otherwise the handle there is reused and the path
// ignored. *phLib is written only on success, so after a failure the caller still holds what it
// held before.
void *SpaceLibSymbolGet(void **phLib, const char *szLibPath, const char *szSymbol)
{
    if (phLib == nullptr || szSymbol == nullptr || (*phLib == nullptr && szLibPath == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    void *hLib = *phLib;
    const bool opened = hLib == nullptr;
    if (opened) {
        // RTLD_NODELETE keeps the library mapped after dlclose, so the address of a symbol fetched
        // here outlives the handle.
        hLib = dlopen(szLibPath, RTLD_LAZY | RTLD_NODELETE);
        if (hLib == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to dlopen [%s], errno=%m.", szLibPath);
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return nullptr;
        }
    }
    // Clears any older error, so that the dlerror call after dlsym reports on this lookup alone.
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

int TARVSpaceDiskInitByType(const SPACE_INFO *space, TLIBSZLIST *pDisks, const RAID_INFO *raid, TLIBSZLIST **ppList)
{
    if (space == nullptr || pDisks == nullptr || ppList == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TLIBSZLIST *list = nullptr;
    int ret = 0;
    switch (space->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_ISCSI_LUN:
    case SPACE_TYPE_STORAGE_POOL:
    case SPACE_TYPE_UNUSED: {
        int32_t mdNo = raid != nullptr ? raid->mdNo : 0;
        RAID_LEVEL level = raid != nullptr ? raid->level : 0;
        SPACE_DISK_INIT request{};
        request.redundantDiskCount = 0;
        request.deviceType = space->deviceType;
        request.pDisks = pDisks;
        request.isLayoutFromDisks = 0;
        request.pSpace = nullptr;
        // Without an array record the planner refuses what needs its number or level.
        request.pMdNo = raid != nullptr ? &mdNo : nullptr;
        request.pRaidLevel = raid != nullptr ? &level : nullptr;
        ret = TARVSpaceDiskInit(&request, &list, nullptr);
        break;
    }
    case SPACE_TYPE_SSD_CACHE:
        ret = TARVSpaceSSDCacheDiskInit(pDisks, &list);
        break;
    // Any other type plans nothing and still succeeds, with a null list in *ppList.
    default:
        break;
    }
    if (ret != 0) {
        TARV_LOG(LOG_ERR, "failed to init disks");
        TLIBCSzListFree(list);
        return -1;
    }
    *ppList = list;
    return 0;
}
