/*
 * Reports how far a mkfs run on a device has got, read from a progress file whose path is built
 * from the device's name. The exported function checks its pointers and runs the work inside the
 * out-of-memory wrapper; the worker reads one line and parses it as a pair. The outputs are
 * written only once both numbers have parsed, so a failure leaves the caller's values as they
 * were.
 */
#include <syslog.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <string>

#include "common/log.h"
#include "fs/fs_internal.h"
#include "tarv/error.h"

namespace {

constexpr size_t kMaxLine = 63;

// "done/total", two decimal numbers, each perhaps after blanks.
bool ParsePair(const std::string &line, uint64_t &done, uint64_t &total)
{
    uint64_t v[2] = {0, 0};
    size_t i = 0;
    for (int k = 0; k < 2; ++k) {
        if (k == 1) {
            if (i >= line.size() || line[i] != '/')
                return false;
            ++i;
        }
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            const uint64_t d = static_cast<uint64_t>(line[i] - '0');
            // Tests before multiplying, so the sum cannot wrap: after 1844674407370955161 a digit
            // 5 still fits in 64 bits, a digit 6 is refused.
            if (v[k] > (UINT64_MAX - d) / 10)
                return false;
            v[k] = v[k] * 10 + d;
            ++i;
        }
        // Each side needs a digit, so "/100" and "5/" fail. Text after the second number is not
        // looked at: "5/100 x" gives 5 and 100.
        if (i == start)
            return false;
    }
    done = v[0];
    total = v[1];
    return true;
}

int MkfsStatus(const char *szDevPath, uint64_t *pullDone, uint64_t *pullTotal)
{
    char name[128];
    DevProgressNameGet(szDevPath, name, sizeof(name));
    char path[160];
    snprintf(path, sizeof(path), FS_MKFS_PROGRESS_FORMAT, name);

    std::string line;
    const int r = tarv::fs::ReadProgressLine(path, kMaxLine, line);
    // -1 means the file could not be opened or is not a regular one; errno still tells a missing
    // file from the rest. A failed read or an empty file gives -2 and is handled below as a bad
    // line.
    if (r == -1) {
        TLIBC_ERR_SET(errno == ENOENT ? TLIB_ERR_NO_SUCH_FILE : TLIB_ERR_OPEN);
        TARV_LOG(LOG_DEBUG, "Failed to open file: %s , errno : %m", path);
        return -1;
    }
    uint64_t done = 0, total = 0;
    if (r != 0 || !ParsePair(line, done, total)) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        TARV_LOG(LOG_ERR, "Failed to sscanf '%s' from file: %s , errno : %m",
                 line.c_str(), path);
        return -1;
    }
    *pullDone = done;
    *pullTotal = total;
    return 0;
}

}  // namespace

int TARVFSMkfsStatusGet(const char *szDevPath, uint64_t *pullDone, uint64_t *pullTotal)
{
    if (szDevPath == nullptr || pullDone == nullptr || pullTotal == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        return MkfsStatus(szDevPath, pullDone, pullTotal);
    });
}
