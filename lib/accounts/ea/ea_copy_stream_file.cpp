#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

int EACopyStreamFile(const char *szSrcPath, const char *szDstPath, const char *szStream, int blMove)
{
    if (szSrcPath == nullptr || szDstPath == nullptr || szStream == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char srcStream[4096], dstStream[4096], dstDir[4096];
    if (EAPath(1, szSrcPath, szStream, srcStream, sizeof srcStream) != 0 ||
        EAPath(1, szDstPath, szStream, dstStream, sizeof dstStream) != 0)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        // Every copy between stream volumes leaves the target's "@eaDir" in place, with or
        // without a stream in it.
        tarv::UniqueFd dstEa = EACopyTargetDirOpen(1, szDstPath, dstDir, sizeof dstDir);
        if (!dstEa)
            return -1;
        // Most files have no stream: one lstat answers that before the walk below. What it
        // finds is never used, so a link on its way changes nothing.
        struct stat found{};
        if (lstat(srcStream, &found) != 0 && errno == ENOENT)
            return 0;  // nothing to copy
        // The source's "@eaDir", reached without a link, holds the stream that is copied.
        std::string srcName;
        tarv::UniqueFd srcEa(tarv::file::OpenParentNoFollow(srcStream, &srcName));
        struct stat st{};
        if (!srcEa || fstatat(srcEa.get(), srcName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return 0;  // nothing to copy
            TLIBC_ERR_SET(errno == ENOTDIR || errno == ELOOP ? TLIB_ERR_OPEN : TLIB_ERR_STAT);
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {
            // A link or a device in a metadata folder is never read through.
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
        const char *slash = strrchr(dstStream, '/');
        const char *dstName = slash != nullptr ? slash + 1 : dstStream;
        struct stat copied{};
        if (EACopyFileAt(srcEa.get(), srcName.c_str(), dstEa.get(), dstName, nullptr, &copied) != 0) {
            // Out of space, a read-only target ...: the source stays the only copy.
            TLIBC_ERR_SET(TLIB_ERR_COPY);
            TARV_LOG(LOG_ERR, "[0x%04X %s:%d]Failed to cp -f %s %s. %m", TLIBC_ERR_ARGS, srcStream, dstStream);
            return -1;
        }
        // Only the stream copied goes: one a user put at its name meanwhile stays.
        if (blMove && tarv::file::UnlinkSameAt(srcEa.get(), srcName.c_str(), copied) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            return -1;
        }
        return 0;
    });
}
