/*
 * Sorts the state of SPACE_TMP_DIR into missing, refused or accepted with one lstat; only a
 * refusal sets an error code.
 */
#include <sys/stat.h>

#include <cerrno>

#include "common/log.h"
#include "space/space_internal.h"

namespace tarv::space {

DirState CheckSpaceDir()
{
    struct stat st;
    // lstat does not follow a symbolic link, so a link to a directory fails the S_ISDIR test
    // below.
    if (lstat(SPACE_TMP_DIR, &st) != 0) {
        if (errno == ENOENT)
            return DirState::kMissing;
        TARV_LOG(LOG_DEBUG, "Failed to access %s, errno=%m", SPACE_TMP_DIR);
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        return DirState::kRefused;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        TARV_LOG(LOG_ERR, "%s is not a root-owned directory closed to others", SPACE_TMP_DIR);
        TLIBC_ERR_SET(TLIB_ERR_PERMISSION);
        return DirState::kRefused;
    }
    return DirState::kTrusted;
}

}  // namespace tarv::space
