/*
 * Picks the volume for a service's data: first the one TARVServiceDataSearch finds, else the first
 * in the list that passes the kind, file system, space, mount and write checks. The caller's list
 * is used when given; otherwise one is enumerated here and freed before the return.
 */
#include <cstdio>
#include <cstring>

#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/volume.h"

namespace {

// A cut volume path would name another place.
int CopyVolume(const char *volume, char *szVolume, int cbVolume)
{
    const size_t len = strlen(volume);
    if (len >= static_cast<size_t>(cbVolume)) {
        TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
        return -1;
    }
    memcpy(szVolume, volume, len + 1);
    return 1;
}

}  // namespace

int ServiceNewVolumeDecideFromList(const TARVVOLINFOLIST *pList, const TARV_SERVICE_SETTING *pSetting, char *szVolume,
                                   int cbVolume)
{
    if (pSetting == nullptr || szVolume == nullptr || cbVolume <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A row with no kinds set means internal volumes only.
    const int kinds = pSetting->volumeKinds != 0 ? pSetting->volumeKinds : VOLUME_KIND_INTERNAL;
    const int excluded = pSetting->excludedFs;

    char found[52] = {};
    const int search = TARVServiceDataSearch(pList, pSetting, found, sizeof found);
    if (search == 1)
        return CopyVolume(found, szVolume, cbVolume);

    // Only a list made here is owned; with the caller's list, owned stays null and the free below
    // leaves that list alone.
    TARVVOLINFOLIST *owned = pList == nullptr ? TARVMountVolAllEnum(0, kinds) : nullptr;
    const TARVVOLINFOLIST *list = pList != nullptr ? pList : owned;
    int result = 0;
    bool chosen = false;
    for (const TARVVOLINFOLIST *v = list; v != nullptr; v = v->next) {
        if ((v->kind & kinds) == 0 || TARVFSTypeMaskTest(v->fsType, excluded) != 0 ||
            ServiceVolumeSpaceIsUsable(v) != 1 || v->mounted != 1 || v->writable != 1)
            continue;
        result = CopyVolume(v->szMountPath, szVolume, cbVolume);
        // Set even when the copy failed, so a path that is too long returns -1 with its own error
        // code.
        chosen = true;
        break;
    }
    TARVVolInfoListFree(owned);
    if (chosen)
        return result;
    TLIBC_ERR_SET(TLIB_ERR_NO_SERVICE_VOLUME);
    return search;
}
