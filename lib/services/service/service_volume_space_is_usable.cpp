/*
 * Decides from the storage under a volume whether it can be used, answering 1 or 0. Volumes
 * outside the two internal kinds pass at once, as do internal ones where the defaults set
 * "supportraidcross" to "yes"; the rest need an internal container under their mount path.
 */
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/file.h"
#include "tarv/space.h"
#include "tarv/volume.h"

int ServiceVolumeSpaceIsUsable(const TARVVOLINFOLIST *pVolume)
{
    if (pVolume == nullptr)
        return 0;
    if (pVolume->kind != VOLUME_KIND_INTERNAL && pVolume->kind != VOLUME_KIND_INTERNAL_X)
        return 1;
    if (TLIBCFileCheckKeyValue("/etc.defaults/tarvinfo.conf", "supportraidcross", "yes", 0) == 1)
        return 1;
    SPACE_FILTER filter{};
    filter.szRefPath = pVolume->szMountPath;
    SPACE_INFO *spaces = nullptr;
    int usable = 0;
    // A failed or empty lookup counts as not usable; otherwise the first entry alone decides.
    if (TARVSpaceInfoEnum(&filter, &spaces) <= 0 || spaces == nullptr) {
        TARV_LOG(LOG_DEBUG, "Failed to get space %s info", pVolume->szMountPath);
    } else if (spaces->containerType == SPACE_CONTAINER_INTERNAL) {
        usable = 1;
    } else {
        TARV_LOG(LOG_DEBUG, "Space container type is %d", spaces->containerType);
    }
    TARVSpaceInfoListFree(spaces);
    return usable;
}
