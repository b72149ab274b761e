/*
 * Reads one sector from a device, named with or without "/dev/", into a buffer that must hold
 * DISK_SECTOR_SIZE bytes. The path is completed, the device opened and positioned, and reading
 * goes on until the sector is full. Only a full sector gives 0; after -1 the buffer may be partly
 * overwritten.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/fd.h"
#include "tarv/disk.h"
#include "tarv/error.h"

int TARVReadOneSectorFromDev(const char *szDev, unsigned long long ullSector, char *pBuf)
{
    if (szDev == nullptr || pBuf == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A cut path would name another device: a path that does not fit is refused.
    char path[128];
    const int n = strncmp(szDev, "/dev/", 5) == 0 ? snprintf(path, sizeof(path), "%s", szDev)
                                                  : snprintf(path, sizeof(path), "/dev/%s", szDev);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }

    tarv::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "%s(%d): failed to open device [%s] (errno = %d)", "TARVReadOneSectorFromDev", __LINE__,
               path, errno);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // A newly opened descriptor stands at offset 0, so sector 0 needs no seek.
    if (ullSector != 0) {
        // 64-bit offsets: sectors past 4 GiB are read where they are.
        const bool fits = ullSector <= static_cast<unsigned long long>(INT64_MAX) / DISK_SECTOR_SIZE;
        // No system call has failed at this point, so errno is set by hand for the log line below.
        if (!fits)
            errno = EINVAL;
        // The range test comes first so that the product is computed only when it fits; with
        // 512-byte sectors, sector 4 starts at byte 2048.
        if (!fits || lseek(fd.get(), static_cast<off_t>(ullSector * DISK_SECTOR_SIZE), SEEK_SET) < 0) {
            syslog(LOG_ERR, "%s(%d): failed to seek device [%s] (errno = %d)", "TARVReadOneSectorFromDev",
                   __LINE__, path, errno);
            return -1;
        }
    }
    size_t got = 0;
    // One read may return fewer bytes than asked, so the next continues behind them. An
    // interrupted read is repeated; end of device or another error ends the loop.
    while (got < DISK_SECTOR_SIZE) {
        const ssize_t r = read(fd.get(), pBuf + got, DISK_SECTOR_SIZE - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    if (got != DISK_SECTOR_SIZE) {
        syslog(LOG_ERR, "%s(%d): failed to read device [%s] (errno = %d)", "TARVReadOneSectorFromDev", __LINE__,
               path, errno);
        TLIBC_ERR_SET(TLIB_ERR_IO);
        return -1;
    }
    return 0;
}
