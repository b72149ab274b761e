#include <fcntl.h>
#include <syslog.h>

#include <cerrno>

#include "backup/archive_bit.h"
#include "common/fd.h"
#include "common/log.h"
#include "tarv/backup.h"
#include "tarv/error.h"

int TARVBackupCleanFileArchiveBit(const char *szFile)
{
    if (szFile == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Non-blocking, so that a FIFO or a device without a peer cannot hold the call.
    tarv::UniqueFd fd(open(szFile, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        TARV_LOG(LOG_ERR, "open() failed!! szFile=[%s], errno=[%d/%m]", szFile, errno);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    return tarv::backup::CleanArchiveBitFd(fd.get());
}
