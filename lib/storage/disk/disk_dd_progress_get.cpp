/*
 * Reports how far a running disk copy has got. DiskDDFileFind names the copy's progress file, and
 * unlinks files whose process is gone on the way; the first line is then parsed as "done/total"
 * and both numbers are scaled down by 2^20.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string_view>

#include "common/fd.h"
#include "common/log.h"
#include "disk/disk_internal.h"
#include "tarv/disk.h"

namespace {

// Decimal digits at the front of text, taken off it; false when there are none or they
// overflow.
bool TakeNumber(std::string_view &text, uint64_t &value)
{
    std::size_t n = 0;
    uint64_t v = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
        const unsigned d = static_cast<unsigned>(text[n] - '0');
        // Tests before multiplying, so v * 10 + d cannot wrap: after 1844674407370955161 a digit 5
        // still fits, being UINT64_MAX itself, while 6 is refused.
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
        ++n;
    }
    if (n == 0)
        return false;
    value = v;
    text.remove_prefix(n);
    return true;
}

}  // namespace

// With no file to read the result is 0 and both outputs stay untouched, so callers should preset
// them. A line "5242880/10485760" gives 5 and 10.
int DiskDDProgressGet(const char *szDevice, uint64_t *pDoneMiB, uint64_t *pTotalMiB)
{
    if (szDevice == nullptr || pDoneMiB == nullptr || pTotalMiB == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char path[PATH_MAX];
    if (tarv::disk::DiskDDFileFind(szDevice, path, sizeof(path), nullptr) != 0)
        return 0;
    tarv::UniqueFd fd(open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return 0;
    char buf[128];
    ssize_t n = read(fd.get(), buf, sizeof(buf) - 1);
    if (n < 0)
        return 0;
    std::string_view line(buf, static_cast<std::size_t>(n));
    line = line.substr(0, line.find('\n'));
    // On a blank line the search returns npos, which min cuts to the line's length because
    // remove_prefix may not go past the end.
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    uint64_t done = 0, total = 0;
    bool ok = TakeNumber(line, done) && !line.empty() && line[0] == '/';
    if (ok) {
        line.remove_prefix(1);
        ok = TakeNumber(line, total);
    }
    if (!ok) {
        TARV_LOG(LOG_ERR, "Failed to read progress from %s", path);
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    *pDoneMiB = done >> 20;
    *pTotalMiB = total >> 20;
    return 0;
}
