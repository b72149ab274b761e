/*
 * Copies an image file onto an existing partition in chunks, and succeeds only when the file holds
 * exactly the given length. Each chunk is read by ReadUpTo, written up to that length and then
 * added to the run's progress, whose total is set beforehand with UPDTCopyProgressTotalSet. A
 * failure can leave the partition partly written.
 */
#include <errno.h>
#include <fcntl.h>
#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/fd.h"
#include "flash_file_io.h"
#include "flash_internal.h"

int UPDTCopyFile(UPDT_RUN *run, const char *szSrc, const char *szDst, int64_t length, size_t chunk)
{
    // A chunk of 0 would make the first read return 0 and look like the end of the file.
    if (run == nullptr || szSrc == nullptr || szDst == nullptr || length <= 0 || chunk == 0)
        return -1;
    tarv::UniqueFd src(open(szSrc, O_RDONLY | O_CLOEXEC));
    if (!src) {
        syslog(LOG_ERR, "%s:%d(%s) open [%s] error: (%d) %s.", __FILE_NAME__, __LINE__, __func__, szSrc, errno,
               strerror(errno));
        return -1;
    }
    // The destination is a partition: it must exist, and is never created.
    tarv::UniqueFd dst(open(szDst, O_WRONLY | O_CLOEXEC));
    if (!dst) {
        syslog(LOG_ERR, "%s:%d(%s) open [%s] error: (%d) %s.", __FILE_NAME__, __LINE__, __func__, szDst, errno,
               strerror(errno));
        return -1;
    }
    std::vector<unsigned char> buf;
    // The caller chooses the chunk size, so running out of memory becomes an ordinary -1 instead
    // of an exception.
    try {
        buf.resize(chunk);
    } catch (const std::bad_alloc &) {
        syslog(LOG_ERR, "%s:%d(%s) malloc [%zd] fail: (%d) %s.", __FILE_NAME__, __LINE__, __func__,
               static_cast<ssize_t>(chunk), ENOMEM, strerror(ENOMEM));
        return -1;
    }
    // The first file is read to its end: one longer than length fails as well. Nothing past
    // length reaches the partition, though: what follows the image there is not the image's.
    int64_t done = 0;
    for (;;) {
        const ssize_t n = updt::flash::ReadUpTo(src.get(), buf.data(), chunk);
        if (n < 0) {
            syslog(LOG_ERR, "%s:%d(%s) read file [%s] error: (%d) %s.", __FILE_NAME__, __LINE__, __func__, szSrc,
                   errno, strerror(errno));
            return -1;
        }
        if (n == 0)
            break;
        // With length 10, chunk 8 and a file of 12 bytes, the first pass writes 8; the second
        // reads 4, has room for 2 and writes those. The count then stands at 12 and the copy
        // fails.
        const int64_t room = done < length ? length - done : 0;
        const size_t toWrite = static_cast<size_t>(std::min<int64_t>(n, room));
        if (toWrite > 0 && !tarv::WriteAll(dst.get(), buf.data(), toWrite)) {
            syslog(LOG_ERR, "%s:%d(%s) write file [%s] error: (%d) %s.", __FILE_NAME__, __LINE__, __func__, szDst,
                   errno, strerror(errno));
            return -1;
        }
        // This counts bytes read, not written, so that the check after the loop can see a file
        // that is too long.
        done += n;
        if (toWrite > 0)
            updt::flash::CopyProgressAdd(*run, static_cast<uint64_t>(toWrite));
    }
    if (done != length) {
        syslog(LOG_ERR, "%s:%d(%s) read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", __FILE_NAME__,
               __LINE__, __func__, szSrc, static_cast<long long>(done), static_cast<long long>(length), errno,
               strerror(errno));
        return -1;
    }
    return 0;
}
