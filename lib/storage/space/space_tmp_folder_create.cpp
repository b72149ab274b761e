#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>

#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/space.h"

int TARVSpaceTmpFolderCreate(void)
{
    // The mode is set explicitly: the process's file-creation mask stays as it was, so
    // the files made later keep the modes their writers intend.
    if (mkdir(SPACE_TMP_DIR, 0755) == 0) {
        if (chmod(SPACE_TMP_DIR, 0755) != 0) {
            TARV_LOG(LOG_ERR, "Failed to mkdir : /tmp/space , errno=%m");
            return -1;
        }
        return 0;
    }
    const int err = errno;
    // An existing one counts only when no one else could have planted or changed it.
    if (err == EEXIST && tarv::space::CheckSpaceDir() == tarv::space::DirState::kTrusted)
        return 0;
    errno = err;
    TARV_LOG(LOG_ERR, "Failed to mkdir : /tmp/space , errno=%m");
    return -1;
}
