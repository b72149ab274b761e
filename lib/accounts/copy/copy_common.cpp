/*
 * Holds steps the file and folder copies share: taking root for a scope, choosing the copy's
 * owner, setting DOS attributes and reaching a parent folder. A CopyPlace may start as a path
 * alone; CopyReach then opens its parent and fills in the descriptor and name that later calls
 * use. CopyRename keeps a descriptor already reached, so the new path must stay in the same
 * folder.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "copy_internal.h"
#include "file/walk.h"
#include "tarv/error.h"
#include "tarv/file_stat.h"
#include "tarv/fs.h"
#include "tarv/platform.h"

CopyRootSwitch::CopyRootSwitch()
{
    saved_ = geteuid();
    if (saved_ == 0)
        return;
    if (seteuid(0) != 0) {
        TARV_LOG(LOG_ERR, "Failed to seteuid to %d(errno:%d %m)", 0, errno);
        return;
    }
    switched_ = true;
}

CopyRootSwitch::~CopyRootSwitch()
{
    // The switch back must not overwrite the errno of a step done as root.
    const int err = errno;
    if (switched_ && seteuid(saved_) != 0)
        TARV_LOG(LOG_ERR, "Failed to seteuid %d(errno:%d %m)", static_cast<int>(saved_), errno);
    errno = err;
}

int CopyStatfsFailure(const char *path)
{
    const int err = errno;
    TARV_LOG(LOG_ERR, "failed to statfs %s, reason=[(%d)%m]", path, err);
    int code = 0;
    if (err == EIO || err == ENOENT || err == ENOTDIR)
        code = TLIB_ERR_NOT_RUNNING;
    else if (err == EACCES)
        code = TLIB_ERR_PERMISSION;
    // Any other errno returns 0 and leaves the last error code untouched.
    if (code != 0)
        TLIBC_ERR_SET(code);
    return code;
}

int CopyFolderFsType(const char *path)
{
    const std::string p(path);
    const size_t slash = p.rfind('/');
    // The target itself may not exist yet, so its folder is asked: /a/b gives /a, /a gives / and a
    // bare b gives the current folder.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    return TARVGetFSType(folder.c_str(), 0);
}

bool CopyOwnerOf(const TARVCOPYOPT *pOpt, const struct stat &src, uid_t *uid, gid_t *gid)
{
    if (pOpt != nullptr && pOpt->blKeepOwner == 1) {
        *uid = src.st_uid;
        *gid = src.st_gid;
        return true;
    }
    // Only root applies the default owner; a uid or gid of 0 in the options counts as unset.
    if (geteuid() != 0)
        return false;
    *uid = pOpt != nullptr && pOpt->uid != 0 ? pOpt->uid : TARV_COPY_DEFAULT_UID;
    *gid = pOpt != nullptr && pOpt->gid != 0 ? pOpt->gid : TARV_COPY_DEFAULT_GID;
    return true;
}

void CopyDosAttributes(int fd, const char *path, uint32_t attr, int level)
{
    const TARV_PLATFORM *platform = TARVPlatformGet();
    static const struct {
        uint32_t bit;
        int command;
        const char *format;
    } kBits[] = {
        {TARVST_ATTR_ARCHIVE, 0x202, "%s:%d F_SETSMB_ARCHIVE(%s): (errno:%d %m)"},
        {TARVST_ATTR_HIDDEN, 0x203, "%s:%d F_SETSMB_HIDDEN(%s): (errno:%d %m)"},
        {TARVST_ATTR_SYSTEM, 0x204, "%s:%d F_SETSMB_SYSTEM(%s): (errno:%d %m)"},
    };
    for (const auto &b : kBits) {
        if (platform->fileDosAttrFcntl(fd, b.command, (attr & b.bit) != 0 ? 1 : 0) != 0)
            syslog(level, b.format, __FILE_NAME__, __LINE__, path, errno);
    }
}

bool CopyReach(CopyPlace &place, tarv::UniqueFd &own)
{
    if (place.dirFd != kCopyUnreached)
        return true;
    // own holds the descriptor that place only borrows, so it must outlive the place's use.
    own.reset(tarv::file::OpenParentNoFollow(place.path, &place.name));
    if (!own)
        return false;
    place.dirFd = own.get();
    return true;
}

void CopyRename(CopyPlace &place, const std::string &newPath)
{
    place.path = newPath;
    if (place.dirFd == kCopyUnreached)
        return;  // CopyReach takes the name from the path
    std::string path = newPath;
    // /a/b/ must give b, not an empty name.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    place.name = slash == std::string::npos ? path : path.substr(slash + 1);
}
