#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/fd.h"
#include "common/log.h"
#include "copy/complete_copy.h"
#include "file/walk.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/proc.h"
#include "tarv/share.h"

namespace {

int CopyPhaseFailed(const char *src, const std::string &staged)
{
    TARV_LOG(LOG_ERR, "Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, errno=0x%X\n", src,
             staged.c_str(), TLIBCErrGet());
    return -1;
}

// Moves the staged copy to the target's name as "mv -f" did (into the folder that stands
// there, when one does), both folders reached without a link: the target folder belongs to
// the external share's users, and a link one of them put at its name is refused, never
// followed. The moved folder, checked to be the staged one, is opened into *moved.
bool MoveIntoPlace(const std::string &staged, const char *dst, tarv::UniqueFd *moved)
{
    std::string stagedName, dstName;
    tarv::UniqueFd from(tarv::file::OpenParentNoFollow(staged, &stagedName));
    tarv::UniqueFd to(tarv::file::OpenParentNoFollow(dst, &dstName));
    struct stat st{};
    if (!from || !to || fstatat(from.get(), stagedName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (tarv::file::MoveAt(from.get(), stagedName.c_str(), to.get(), dstName.c_str()) != 0) {
        if (errno != EEXIST && errno != ENOTEMPTY)
            return false;
        tarv::UniqueFd into(tarv::file::OpenFolderAt(to.get(), dstName.c_str()));
        if (!into || tarv::file::MoveAt(from.get(), stagedName.c_str(), into.get(), stagedName.c_str()) != 0)
            return false;
        to = std::move(into);
        dstName = stagedName;
    }
    moved->reset(tarv::file::OpenFolderAt(to.get(), dstName.c_str(), &st));
    return true;
}

}  // namespace

int TARVCopyDirToExternal(const char *szSrc, const char *szDst, int keep, const TARVCOPYOPT *pOpt)
{
    if (szSrc == nullptr || szDst == nullptr || szSrc[0] == '\0' || szDst[0] == '\0') {
        TARV_LOG(LOG_ERR, "Parameters error.");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const std::string dst(szDst);
        const size_t slash = dst.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : dst.substr(0, slash);
        const std::string base = slash == std::string::npos ? dst : dst.substr(slash + 1);
        const std::string stagingDir = folder + "/@tmp";
        const std::string staged = stagingDir + "/" + base;

        // "@tmp" is shared by every copy to this place: only this copy's own entry is cleared.
        if (TARVShareSetDestFolder(stagingDir.c_str(), 1, 0777) != 0) {
            TARV_LOG(LOG_ERR, "Failed to mkdir = %s, tarverr=[0x%04X]", stagingDir.c_str(), TLIBCErrGet());
            TLIBC_ERR_SET(TLIB_ERR_MKDIR);
            return CopyPhaseFailed(szSrc, staged);
        }
        if (SHAREIRemoveDir(staged.c_str(), 0) == -1) {
            TARV_LOG(LOG_ERR, "Failed to clean share at path : %s, tarverr=[0x%04X]", staged.c_str(), TLIBCErrGet());
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
            return CopyPhaseFailed(szSrc, staged);
        }
        // A move would take the source away before the completeness check compares the
        // copy with it: the source goes only below, once the copy is in place.
        TARVCOPYOPT opt{};
        if (pOpt != nullptr)
            opt = *pOpt;
        opt.blMove = 0;
        if (tarv::copy::CopyTreeComplete(szSrc, staged.c_str(), &opt) != 0) {
            const int code = TLIBCErrGet();
            {
                tarv::ErrorKeep errorKeep;
                SHAREIRemoveDir(staged.c_str(), 0);
            }
            TARV_LOG(LOG_ERR, "Failed to copy share to other volume:%s, szDestPath:%s, tarverr=[0x%04X]", szSrc,
                     staged.c_str(), code);
            TLIBC_ERR_SET(code == TLIB_ERR_CANCELLED ? TLIB_ERR_CANCELLED : TLIB_ERR_COPY);
            return CopyPhaseFailed(szSrc, staged);
        }

        bool moved = false;
        tarv::UniqueFd movedDir;
        if (SHAREIRemoveDir(szDst, 0) == -1) {
            TARV_LOG(LOG_ERR, "Failed to clean share at path : %s, tarverr=[0x%04X]", szDst, TLIBCErrGet());
            TLIBC_ERR_SET(TLIB_ERR_REMOVE);
        } else if (!MoveIntoPlace(staged, szDst, &movedDir)) {
            TARV_LOG(LOG_ERR, "Failed to change share to other volume:%s, szDestPath:%s, tarverr=[0x%04X]",
                     staged.c_str(), szDst, TLIBCErrGet());
            TLIBC_ERR_SET(TLIB_ERR_MOVE_INTO_PLACE);
        } else {
            moved = true;
        }
        if (!moved) {
            {
                tarv::ErrorKeep errorKeep;
                if (SHAREIRemoveDir(staged.c_str(), 0) < 0)
                    TARV_LOG(LOG_ERR, "Failed to remove the dir which path = %s and type = [0]", staged.c_str());
            }
            TARV_LOG(LOG_ERR, "Failed to move share's data from @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
                     szSrc, szDst, TLIBCErrGet());
            return -1;
        }
        if (movedDir)
            (void)fchmod(movedDir.get(), 0777);
        if (keep == 0 && SHAREIRemoveDir(szSrc, 0) < 0)
            TARV_LOG(LOG_ERR, "Failed to remove the dir which path =%s and type = [0]", szSrc);
        return 0;
    });
}
