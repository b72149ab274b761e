/*
 * Clears a folder's archive bit through the descriptor of its opened stream, not by path.
 */
#include <dirent.h>
#include <syslog.h>

#include <cerrno>

#include "backup/archive_bit.h"
#include "common/guard.h"
#include "common/log.h"
#include "tarv/backup.h"
#include "tarv/error.h"

int TARVBackupCleanDirArchiveBit(const char *szDir)
{
    if (szDir == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::DirPtr dir(opendir(szDir));
    if (!dir) {
        TARV_LOG(LOG_ERR, "opendir() failed!! szDir=[%s], errno=[%d/%m]", szDir, errno);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    const int fd = dirfd(dir.get());
    if (fd < 0) {
        TARV_LOG(LOG_ERR, "Fail to get the file descriptor associated with the directory stream (%s), errno=[%d/%m]",
                 szDir, errno);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // The stream owns this descriptor, so it is borrowed and not closed here. The result is 0 even
    // when the platform refuses the change.
    return tarv::backup::CleanArchiveBitFd(fd);
}
