/*
 * Reads a symbolic link and derives the volume its target lies on by cutting trailing parts off
 * the target path. The result is 1 when the share check finds the target folder, 0 when it does
 * not or when there is no link, and -1 on failure. Both output buffers are cleared before the link
 * is read, so a 0 for a missing link leaves two empty strings.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/service_link.h"
#include "tarv/share.h"

namespace {

std::string DirPart(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int TARVServiceVolumeGetByLink(const char *szLinkPath, char *szLinkValue, int cbLinkValue, char *szVolume,
                               int cbVolume)
{
    if (szLinkPath == nullptr || szLinkPath[0] == '\0' || szLinkValue == nullptr || szVolume == nullptr ||
        cbLinkValue <= 0 || cbVolume <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    memset(szLinkValue, 0, static_cast<size_t>(cbLinkValue));
    memset(szVolume, 0, static_cast<size_t>(cbVolume));
    // readlink adds no terminator; the cleared buffer supplies it as long as n stays below
    // cbLinkValue.
    const ssize_t n = readlink(szLinkPath, szLinkValue, static_cast<size_t>(cbLinkValue));
    if (n < 0) {
        // A file where "/var/services" should be holds no link either; the link writer
        // replaces it.
        if (errno == ENOENT || errno == ENOTDIR)
            return 0;
        // EINVAL is how readlink reports a name that exists but is no symbolic link.
        if (errno == EINVAL) {
            TLIBC_ERR_SET(TLIB_ERR_NOT_A_LINK);
            return -1;
        }
        TARV_LOG(LOG_ERR, "szLinkPath = %s ,link value = %s , errno=%m", szLinkPath, szLinkValue);
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    // A cut value names another folder, which later steps would move or delete.
    if (n >= cbLinkValue) {
        memset(szLinkValue, 0, static_cast<size_t>(cbLinkValue));
        TARV_LOG(LOG_ERR, "The link value of %s does not fit %d bytes", szLinkPath, cbLinkValue);
        TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
        return -1;
    }
    const int exists = TARVShareCheckFolderState(szLinkValue) > 0 ? 1 : 0;
    try {
        // "/volume1/web" gives "/volume1"; "/volume1/@database/main" gives "/volume1/@database"
        // first and "/volume1" after the second cut.
        std::string volume = DirPart(szLinkValue);
        // Database folders lie at <volume>/@database/<name>.
        if (volume.find("database") != std::string::npos)
            volume = DirPart(volume);
        // A volume that does not fit leaves szVolume empty, while the return value still tells
        // whether the folder exists.
        if (volume.size() < static_cast<size_t>(cbVolume))
            memcpy(szVolume, volume.c_str(), volume.size() + 1);
    } catch (const std::bad_alloc &) {
        TARV_LOG(LOG_ERR, "Failed to alloc memory.(%zd)", static_cast<ssize_t>(n));
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
    }
    return exists;
}
