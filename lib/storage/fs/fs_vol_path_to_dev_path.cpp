/*
 * Finds the device behind a volume path. A path already under "/dev/" is copied through without a
 * look at the mount table; any other is resolved and matched against the mounted volumes, and the
 * device of the best match is copied out. Failures return -1 with the error record set.
 */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/fs_internal.h"
#include "tarv/error.h"

namespace {

bool CopyOut(const char *text, char *szBuf, int cbBuf)
{
    // snprintf returns the length the whole text needs without its end mark, so n equal to cbBuf
    // is already cut: "/dev/md2" has 8 characters and needs a buffer of 9.
    const int n = snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", text);
    if (n < 0 || n >= cbBuf) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return false;
    }
    return true;
}

}  // namespace

int TARVFSVolPathToDevPath(const char *szVolPath, char *szBuf, int cbBuf)
{
    if (szVolPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strncmp(szVolPath, "/dev/", 5) == 0)
        return CopyOut(szVolPath, szBuf, cbBuf) ? 0 : -1;

    char real[PATH_MAX];
    // The table holds real mount points, so links and ".." must be gone before the prefixes are
    // compared. The path has to exist for this to succeed.
    if (realpath(szVolPath, real) == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    tarv::fs::MountTable table;
    if (!table.IsOpen()) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // The volume is the longest mount point that is a whole leading part of the path:
    // "/volume1" holds "/volume1/x" but not "/volume10/x". Of equal ones the later entry,
    // mounted over the earlier, counts.
    size_t bestLen = 0;
    char best[PATH_MAX] = {};
    while (const struct mntent *e = table.Next()) {
        const size_t len = strlen(e->mnt_dir);
        // Reading real[len] stays within the string, because the comparison before it has matched
        // len characters. Only a strictly shorter mount point is skipped, which lets a later equal
        // one replace the earlier.
        if (strncmp(e->mnt_dir, "/volume", 7) != 0 || strncmp(real, e->mnt_dir, len) != 0 ||
            (real[len] != '/' && real[len] != '\0') || len < bestLen)
            continue;
        const int n = snprintf(best, sizeof(best), "%s", e->mnt_fsname);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(best)) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        bestLen = len;
    }
    // A match is at least as long as "/volume", so 0 can only mean that none was found.
    if (bestLen == 0) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return -1;
    }
    return CopyOut(best, szBuf, cbBuf) ? 0 : -1;
}
