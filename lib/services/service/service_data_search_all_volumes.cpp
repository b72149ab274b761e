/*
 * Reports the mount path of the first mounted, writable volume of a wanted kind that holds the
 * folder. The caller's list is used if given; otherwise one is enumerated here and freed at the
 * end.
 */
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/share.h"
#include "tarv/volume.h"

int ServiceDataSearchAllVolumes(const TARVVOLINFOLIST *pList, const char *szFolder, char *szVolume, int cbVolume,
                                int volumeKinds, int excludedFs)
{
    if (szFolder == nullptr || szFolder[0] == '\0' || szVolume == nullptr || cbVolume <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARVVOLINFOLIST *owned = pList == nullptr ? TARVMountVolAllEnum(0, volumeKinds) : nullptr;
    const TARVVOLINFOLIST *list = pList != nullptr ? pList : owned;
    int result = 0;
    for (const TARVVOLINFOLIST *v = list; v != nullptr; v = v->next) {
        if (v->mounted != 1 || v->writable != 1 || (v->kind & volumeKinds) == 0 ||
            TARVFSTypeMaskTest(v->fsType, excludedFs) != 0)
            continue;
        char path[4095];
        const int n = snprintf(path, sizeof path, "%s/%s", v->szMountPath, szFolder);
        // A cut path could name a different folder, so the volume is skipped.
        if (n < 0 || static_cast<size_t>(n) >= sizeof path)
            continue;
        if (TARVShareCheckFolderState(path) <= 0)
            continue;
        const size_t len = strlen(v->szMountPath);
        // "/volume1" has 8 characters and needs a cbVolume of at least 9. A short buffer ends the
        // search instead of moving on to another volume.
        if (len >= static_cast<size_t>(cbVolume)) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            result = -1;
        } else {
            memcpy(szVolume, v->szMountPath, len + 1);
            result = 1;
        }
        break;
    }
    TARVVolInfoListFree(owned);
    return result;
}
