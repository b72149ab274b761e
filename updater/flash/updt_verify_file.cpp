/*
 * Compares two files chunk by chunk and checks that the first has exactly the expected length.
 * Each round reads a chunk of the first file, asks the second for the same number of bytes, and
 * adds the chunk to the run's copy progress once it has matched. The first difference, read error
 * or wrong length is logged and ends the comparison with -1.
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

// The two files are not treated alike: length is checked against szA only, and bytes of szB past
// the end of szA are never read. A length of 0 is refused, so an empty file cannot be verified.
int UPDTVerifyFile(UPDT_RUN *run, const char *szA, const char *szB, int64_t length, size_t chunk)
{
    if (run == nullptr || szA == nullptr || szB == nullptr || length <= 0 || chunk == 0)
        return -1;
    tarv::UniqueFd a(open(szA, O_RDONLY | O_CLOEXEC));
    if (!a) {
        syslog(LOG_ERR, "%s:%d(%s) open [%s] error: (%d) %s.", __FILE_NAME__, __LINE__, __func__, szA, errno,
               strerror(errno));
        return -1;
    }
    tarv::UniqueFd b(open(szB, O_RDONLY | O_CLOEXEC));
    if (!b) {
        syslog(LOG_ERR, "%s:%d(%s) open [%s] error: (%d) %s.", __FILE_NAME__, __LINE__, __func__, szB, errno,
               strerror(errno));
        return -1;
    }
    std::vector<unsigned char> bufA, bufB;
    try {
        bufA.resize(chunk);
        bufB.resize(chunk);
    } catch (const std::bad_alloc &) {
        syslog(LOG_ERR, "%s:%d(%s) malloc [%zd] fail: (%d) %s.", __FILE_NAME__, __LINE__, __func__,
               static_cast<ssize_t>(chunk), ENOMEM, strerror(ENOMEM));
        return -1;
    }
    // The first file is read to its end: one longer than length fails as well.
    int64_t done = 0;
    for (;;) {
        const ssize_t n = updt::flash::ReadUpTo(a.get(), bufA.data(), chunk);
        if (n < 0) {
            syslog(LOG_ERR, "%s:%d(%s) read file [%s] error: (%d) %s.", __FILE_NAME__, __LINE__, __func__, szA,
                   errno, strerror(errno));
            return -1;
        }
        if (n == 0)
            break;
        const ssize_t m = updt::flash::ReadUpTo(b.get(), bufB.data(), static_cast<size_t>(n));
        if (m < 0) {
            syslog(LOG_ERR, "%s:%d(%s) read file [%s] error: (%d) %s.", __FILE_NAME__, __LINE__, __func__, szB,
                   errno, strerror(errno));
            return -1;
        }
        // Bytes the second file did not have differ too.
        const auto diff = std::mismatch(bufA.begin(), bufA.begin() + m, bufB.begin());
        // When the second file ends early, the m bytes it gave may all match; diff.first then
        // stands at m, and the offset logged is that of the first missing byte.
        if (m < n || diff.first != bufA.begin() + m) {
            // done counts the bytes of earlier chunks: with chunks of 4096, a difference at index
            // 10 of the third gives 8192 + 10 = 8202.
            const long long at = done + (diff.first - bufA.begin());
            syslog(LOG_ERR, "%s:%d(%s) compare file [%s] vs [%s] error at offset 0x%lld", __FILE_NAME__, __LINE__,
                   __func__, szA, szB, at);
            return -1;
        }
        done += n;
        updt::flash::CopyProgressAdd(*run, static_cast<uint64_t>(n));
    }
    // Only a complete match gets here, so what is left to catch is a first file shorter or longer
    // than length.
    if (done != length) {
        syslog(LOG_ERR, "%s:%d(%s) read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", __FILE_NAME__,
               __LINE__, __func__, szA, static_cast<long long>(done), static_cast<long long>(length), errno,
               strerror(errno));
        return -1;
    }
    return 0;
}
