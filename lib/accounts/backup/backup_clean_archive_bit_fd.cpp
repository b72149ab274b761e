#include "backup/archive_bit.h"

#include "tarv/error.h"
#include "tarv/platform.h"

// The platform's file control that clears a file's archive bit.
static constexpr int kArchiveBitClear = 0x201;

int tarv::backup::CleanArchiveBitFd(int fd)
{
    if (fd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    (void)TARVPlatformGet()->fileDosAttrFcntl(fd, kArchiveBitClear, 0);
    return 0;
}
