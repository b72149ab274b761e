/*
 * Puts a staged copy into its final place, the second half of a staged move. The target is
 * emptied, the staging folder renamed onto it, then modes and ACL are set, and the source is
 * removed last. The staging path is derived from szDst, so ShareMoveToTmp has to come first with
 * the same target.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/log.h"
#include "share/share_internal.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace {

// A database folder ("mysql" below "@database") is the server's alone.
bool IsDatabaseFolder(const char *dst)
{
    // "/volume1/@database/mysql" qualifies; "/volume1/mysql" is handled as an ordinary folder.
    const char *slash = strrchr(dst, '/');
    return slash != nullptr && strcmp(slash + 1, "mysql") == 0 && strstr(dst, "@database") != nullptr;
}

// Its parent must be a folder: whatever else stands there goes.
bool PrepareDatabaseParent(const char *dst)
{
    // dst must contain a slash, which IsDatabaseFolder has established before this is called.
    const std::string parent(dst, static_cast<size_t>(strrchr(dst, '/') - dst));
    struct stat st{};
    // lstat does not follow links, so a link to a folder is unlinked too and a real folder made in
    // its place.
    if (lstat(parent.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        unlink(parent.c_str());
    }
    if (mkdir(parent.c_str(), 0700) == 0)
        return true;
    TLIBC_ERR_SET(errno == ENOSPC ? TLIB_ERR_NO_SPACE : TLIB_ERR_MKDIR);
    TARV_LOG(LOG_ERR, "Failed to mkdir : %s , reason=%m", parent.c_str());
    return false;
}

}  // namespace

int ShareMoveFromTmp(const char *szSrc, const char *szDst)
{
    if (!tarv::share::MoveArgumentsOk(szSrc, szDst))
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        std::string staging;
        if (tarv::share::MoveStagingPath(szDst, &staging) != 0)
            return -1;
        // The rename below needs a free place. When source and target are the same folder, this
        // deletes the source as well, and the staged copy is all that remains.
        if (SHAREIRemoveDir(szDst, 0) == -1) {
            TARV_LOG(LOG_ERR, "Failed to clean share at path : %s, tarverr=[0x%04X]", szDst, TLIBCErrGet());
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
            return -1;
        }
        const bool database = IsDatabaseFolder(szDst);
        if (database && !PrepareDatabaseParent(szDst)) {
            TARV_LOG(LOG_ERR, "Failed to clean share at path : %s, tarverr=[0x%04X]", szDst, TLIBCErrGet());
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
            return -1;
        }
        // This and srcGone are settled before the rename, because they decide whether a failure
        // may delete the staged copy.
        const bool inPlace = tarv::share::SameFolderPath(szSrc, szDst);
        struct stat srcSt;
        const bool srcGone = lstat(szSrc, &srcSt) != 0 && errno == ENOENT;
        if (TLIBCFileRename(staging.c_str(), szDst) != 0) {
            const int err = errno;
            TARV_LOG(LOG_ERR, "Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%s", staging.c_str(),
                     szDst, err, strerror(err));
            if (inPlace || srcGone) {
                // The place was the old folder and has just been emptied, or the old folder
                // is gone (a decrypted share): the staged copy is the only one left.
                TARV_LOG(LOG_ERR, "The staged data stays at %s", staging.c_str());
            } else {
                // The source is a different folder and was not found missing, so the staged copy
                // can go. The removal must not disturb the error state.
                tarv::ErrorKeep keep;
                SHAREIRemoveDir(staging.c_str(), 0);
            }
            TLIBC_ERR_SET(TLIB_ERR_MOVE_INTO_PLACE);
            return -1;
        }
        // On failure the data is already at szDst, and the return comes before the source is
        // removed.
        if (TARVEARename(staging.c_str(), szDst, -1, nullptr) != 0)
            return -1;
        if (database) {
            chmod(szDst, 0700);
        } else {
            chmod(szDst, 0777);
            // The source is the model for the ACL, so this has to run before it is removed. A
            // failure is logged and does not fail the move.
            if (TLIBCExec("/usr/tarv/bin/tarvacltool", "-copy", szSrc, szDst, nullptr) < 0)
                TARV_LOG(LOG_ERR, "Failed to copy ACL from [%s] to [%s]", szSrc, szDst);
        }
        TARV_LOG(LOG_DEBUG, "[%s][%s]", szSrc, szDst);
        // For a move in place szSrc names the folder just filled, and removing it would destroy
        // the data.
        if (!inPlace && SHAREIRemoveDir(szSrc, 0) < 0)
            TARV_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type=[0]", szSrc);
        return 0;
    });
}
