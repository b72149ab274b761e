/*
 * Tells with 1 or 0 whether the volume under a path takes writes; a failed query also gives 0.
 */
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv/volume.h"

int ShareVolumeWritableCheck(const char *szPath)
{
    if (szPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    TARVVOLINFOLIST vol{};
    if (TARVMountVolInfoGet(szPath, &vol) != 0) {
        TARV_LOG(LOG_ERR, "TARVMountVolInfoGet() failed" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return 0;
    }
    if (!vol.mounted) {
        TLIBC_ERR_SET(TLIB_ERR_NO_VOLUME_ROOT);
        return 0;
    }
    // USB and SATA volumes pass even when their writable flag is unset.
    if (vol.writable || vol.kind == VOLUME_KIND_USB || vol.kind == VOLUME_KIND_SATA)
        return 1;
    TLIBC_ERR_SET(TLIB_ERR_READ_ONLY);
    return 0;
}
