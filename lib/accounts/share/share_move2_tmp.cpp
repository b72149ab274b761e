/*
 * Parks a folder by renaming it into @tmp on its own volume and hands the new path back. The
 * parked name is the path below the volume root plus the current time in seconds. Both length
 * checks come before the rename, so a call refused there leaves the folder in place and the caller
 * never loses track of where it went.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "common/log.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/share.h"
#include "tarv/volume.h"

int TARVShareMove2Tmp(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    VOLUME_PATH_INFO vol{};
    if (TARVVolumePathParse(szPath, &vol) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_SHARE_PATH);
        return -1;
    }
    const size_t rootLen = strlen(vol.szRootPath);
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s/@tmp", vol.szRootPath);
    struct stat st{};
    // If something other than a folder stands at the name, mkdir fails and the call ends there.
    if (stat(tmp, &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (mkdir(tmp, 0777) != 0) {
            const int err = errno;
            TARV_LOG(LOG_ERR, "Failed to mkdir [%s], errno=%d/%m", tmp, err);
            TLIBC_ERR_SET(err == ENOSPC  ? TLIB_ERR_NO_SPACE
                          : err == EROFS ? TLIB_ERR_READ_ONLY
                                         : TLIB_ERR_MKDIR);
            return -1;
        }
        // Other users' programs write to the staging folders too.
        chmod(tmp, 0777);
    }
    char parked[4096];
    // With root /volume1 and time 1700000000, /volume1/photo becomes
    // /volume1/@tmp/photo.1700000000.
    const int n = snprintf(parked, sizeof parked, "%s%s.%ld", tmp, szPath + rootLen, static_cast<long>(time(nullptr)));
    if (n < 0 || n >= static_cast<int>(sizeof parked)) {
        TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
        return -1;
    }
    // A parked path that does not fit the caller's buffer would be cut into another path.
    if (n >= cbBuf) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    if (TLIBCFileRename(szPath, parked) != 0) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "Failed to rename [%s] to [%s], errno=%d/%s", szPath, parked, err, strerror(err));
        TLIBC_ERR_SET(err == EROFS ? TLIB_ERR_READ_ONLY : TLIB_ERR_MOVE_INTO_PLACE);
        return -1;
    }
    // The folder has already moved at this point, so a failure is logged and the parked path is
    // still returned.
    if (TARVEACopy(szPath, parked, 1, 0, -1, -1, 0, 1) != 0)
        TARV_LOG(LOG_ERR, "Fail to move the EA of %s to %s." TLIBC_ERR_FMT, szPath, parked, TLIBC_ERR_ARGS);
    // This cannot cut the path, since n was found smaller than cbBuf above.
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", parked);
    return 0;
}
