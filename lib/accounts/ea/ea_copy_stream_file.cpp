#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/log.h"
#include "ea_internal.h"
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
    struct stat st{};
    if (lstat(srcStream, &st) != 0) {
        if (errno == ENOENT)
            return 0;  // nothing to copy
        TLIBC_ERR_SET(TLIB_ERR_STAT);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        // A link or a device in a metadata folder is never read through.
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (EACopyTargetDirPrepare(1, szDstPath, dstDir, sizeof dstDir) != 0)
        return -1;
    const int status = EACopyRun(srcStream, dstStream);
    if (status != 0) {
        // Out of space, a read-only target ...: the source stays the only copy.
        if (status > 0)
            TLIBC_ERR_SET(TLIB_ERR_COPY);
        TARV_LOG(LOG_ERR, "[0x%04X %s:%d]Failed to cp -f %s %s. %m", TLIBC_ERR_ARGS, srcStream, dstStream);
        return -1;
    }
    if (blMove && unlink(srcStream) != 0 && errno != ENOENT) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    return 0;
}
