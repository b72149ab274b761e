/*
 * Holds the checks and path rules that the steps of a share move have in common. Since the staging
 * path is computed from the target alone, steps called separately reach the same folder without
 * passing it along.
 */
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/volume.h"
#include <string>

#include "share/share_internal.h"
#include "tarv/share.h"

namespace tarv::share {

// With volume /volume2, the target /volume2/photo gives /volume2/@tmp/photo, and parent, if asked
// for, /volume2/@tmp. Nothing is created on disk, and on failure neither string is changed.
int MoveStagingPath(const char *dst, std::string *staging, std::string *parent)
{
    char volume[4096];
    char base[492];
    if (ShareMoveVolumePathGet(dst, volume, sizeof volume) != 0 || ShareMoveBaseNameGet(dst, base, sizeof base) != 0)
        return -1;
    const std::string tmp = std::string(volume) + "/@tmp";
    *staging = tmp + "/" + base;
    if (parent != nullptr)
        *parent = tmp;
    return 0;
}

namespace {

// Folds runs of slashes and drops trailing ones but keeps a lone "/": "/volume1//photo/" becomes
// "/volume1/photo".
std::string Normal(const char *path)
{
    std::string out;
    for (const char *p = path; *p != '\0'; ++p) {
        if (*p == '/' && !out.empty() && out.back() == '/')
            continue;
        out += *p;
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

}  // namespace

// Just the text is compared, so the answer does not depend on either folder still being there.
bool SameFolderPath(const char *a, const char *b) { return Normal(a) == Normal(b); }

}  // namespace tarv::share

namespace tarv::share {

int MoveTargetVolumeCheck(const char *volume)
{
    TARVVOLINFOLIST vol{};
    // A failed lookup and an unmounted volume give the caller the same error.
    if (TARVMountVolInfoGet(volume, &vol) != 0 || !vol.mounted) {
        TARV_LOG(LOG_ERR, "Failed to get volume info = %s, tarverr=[0x%04X]", volume, TLIBCErrGet());
        TLIBC_ERR_SET(TLIB_ERR_NO_VOLUME_ROOT);
        return -1;
    }
    if (!vol.writable) {
        TARV_LOG(LOG_ERR, "%s is crashed", volume);
        TLIBC_ERR_SET(TLIB_ERR_READ_ONLY);
        return -1;
    }
    return 0;
}

bool MoveArgumentsOk(const char *src, const char *dst)
{
    if (src == nullptr || dst == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Parameters error.");
        return false;
    }
    // This is a prefix test, so /volume1 and /volumeUSB1 both pass.
    if (strncmp(src, "/volume", 7) != 0 || strncmp(dst, "/volume", 7) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    return true;
}

}  // namespace tarv::share
