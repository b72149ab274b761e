/*
 * Looks a share up by name and copies the part of its path before the last "/" as its volume, so
 * "/volume1/photo" gives "/volume1". It returns 1 with szVolume filled, 0 when the share or its
 * path is not found, and -1 for bad arguments or a volume that does not fit.
 */
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/service_link.h"
#include "tarv/share.h"

int TARVServiceVolumeGetByShare(const char *szShareName, char *szVolume, int cbVolume)
{
    if (szShareName == nullptr || szShareName[0] == '\0' || szVolume == nullptr || cbVolume <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_DEBUG, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        TARVSHARE *share = nullptr;
        if (TARVShareGet(szShareName, &share) != 0 || share == nullptr || share->szPath == nullptr) {
            TARVShareFree(share);
            return 0;
        }
        // The text is copied first because freeing share takes the original with it.
        const std::string path = share->szPath;
        TARVShareFree(share);
        const auto slash = path.rfind('/');
        const std::string volume = slash == std::string::npos ? std::string() : path.substr(0, slash);
        if (volume.size() >= static_cast<size_t>(cbVolume)) {
            TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
            return -1;
        }
        memcpy(szVolume, volume.c_str(), volume.size() + 1);
        return 1;
    });
}
