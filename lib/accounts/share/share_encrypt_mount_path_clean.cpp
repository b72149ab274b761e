#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/log.h"
#include "tarv/share.h"
#include "tarv/volume.h"

int ShareEncryptMountPathClean(const char *szPath, const char *szName)
{
    if (szPath == nullptr || szName == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameter!");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!tarv::share::EncryptNameUsable(szName)) {
        TARV_LOG(LOG_ERR, "bad parameter!");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (rmdir(szPath) == 0 || errno == ENOENT)
        return 0;
    TARV_LOG(LOG_ERR, "failed to clean target path %s [%m]", szPath);

    // Whatever is still in the folder is never deleted: it moves aside on its volume. The
    // unique name is made where the folder goes, as an empty folder the rename replaces.
    VOLUME_PATH_INFO vol{};
    if (TARVVolumePathParse(szPath, &vol) != 0) {
        TARV_LOG(LOG_ERR, "failed to get volId from %s", szPath);
        TLIBC_ERR_SET(TLIB_ERR_NO_VOLUME_ROOT);
        return -1;
    }
    char unique[4095];
    const int n = std::snprintf(unique, sizeof unique, "%s/%s_XXXXXX", vol.szRootPath, szName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof unique) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    if (mkdtemp(unique) == nullptr) {
        TARV_LOG(LOG_ERR, "failed to move duplicated share[%s] to new name[%s]", szPath, unique);
        TLIBC_ERR_SET(TLIB_ERR_MKDIR);
        return -1;
    }
    TARV_LOG(LOG_ERR, "rename %s to %s", szPath, unique);
    if (TLIBCFileRename(szPath, unique) != 0) {
        TARV_LOG(LOG_ERR, "failed to move duplicated share[%s] to new name[%s]", szPath, unique);
        rmdir(unique);
        TLIBC_ERR_SET(TLIB_ERR_RENAME);
        return -1;
    }
    TARVLogSet1(1, 3, 0x11100a04, szName, nullptr, nullptr, nullptr);
    const int notified = tarv::OrOutOfMemory(-1, [&] {
        return tarv::share::EncryptToolRun({"/usr/tarv/bin/tarvvxmnotify", "@administrators", "syschecker:title",
                                            "syschecker:service_link_invalid", szName},
                                           nullptr, nullptr, tarv::share::kEncryptToolTimeoutMs);
    });
    if (notified != 0)
        TARV_LOG(LOG_ERR, "failed to notify the administrators of share[%s]", szName);
    return 0;
}
