/*
 * Copies a folder tree. Both file system types are looked up first, a target inside the source is
 * refused, and only then does the recursive walk start, with the umask cleared. The types and the
 * share flag are worked out once here and handed to the walk.
 */
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "copy_internal.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/fs.h"

namespace {

std::string Resolved(const std::string &path)
{
    tarv::MallocPtr<char> real(realpath(path.c_str(), nullptr));
    return real ? std::string(real.get()) : std::string();
}

// True when the target's nearest existing folder lies inside the source (or is it): the
// copy would walk into its own output.
bool TargetInsideSource(const char *src, const char *dst)
{
    const std::string source = Resolved(src);
    if (source.empty())
        return false;
    std::string parent(dst);
    // Strips one component per turn until a folder resolves, as the target's parents may not exist
    // yet. For source "/volume1/a" and target "/volume1/a/x/y" with x missing, "/volume1/a/x"
    // fails and "/volume1/a" then equals the source.
    for (;;) {
        const size_t slash = parent.rfind('/');
        if (slash == std::string::npos)
            parent = ".";
        else
            parent.resize(slash == 0 ? 1 : slash);
        const std::string real = Resolved(parent);
        // The added slash keeps "/volume1/ab" from counting as inside "/volume1/a". A source "/"
        // needs its own case, since the prefix would become "//".
        if (!real.empty())
            return real == source || (source == "/" ? true : real.compare(0, source.size() + 1, source + "/") == 0);
        if (parent == "/" || parent == ".")
            return false;
    }
}

// A folder inside a share: "/volume..." with at least three components.
int BelowShare(const char *src)
{
    if (strncmp(src, "/volume", 7) != 0)
        return 0;
    int components = 0;
    for (const char *p = src; *p != '\0'; ++p) {
        // Doubled and trailing slashes start no component: "/volume1/share/" counts 2 and gives 0,
        // "/volume1/share/dir" counts 3 and gives 1.
        if (*p == '/' && p[1] != '/' && p[1] != '\0')
            ++components;
    }
    return components >= 3 ? 1 : 0;
}

}  // namespace

int TARVCopyFileCopyDirectory(const char *szSrc, const char *szDst, const TARVCOPYOPT *pOpt)
{
    if (szSrc == nullptr || szDst == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        const int srcFs = TARVGetFSType(szSrc, 0);
        if (srcFs < 0) {
            (void)CopyStatfsFailure(szSrc);
            return -1;
        }
        const int dstFs = CopyFolderFsType(szDst);
        if (dstFs < 0) {
            (void)CopyStatfsFailure(szDst);
            return -1;
        }
        if (TargetInsideSource(szSrc, szDst)) {
            TARV_LOG(LOG_ERR, "target [%s] lies inside the source [%s]", szDst, szSrc);
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        const mode_t saved = umask(0);
        const int result = CopyDirectoryRecursive(szSrc, szDst, pOpt, srcFs, dstFs, BelowShare(szSrc));
        umask(saved);
        return result;
    });
}
