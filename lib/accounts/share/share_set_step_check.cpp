// The checks of a create or change before anything is changed: the arguments, the old
// record and the paths.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "share/share_set_change.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv/volume.h"

namespace tarv::share::set {
namespace {

// Names the share database refuses, and names that would turn paths built from them into
// other folders.
bool IsRefusedName(const char *name)
{
    for (const char *reserved : {"global", "home", "printers"}) {
        if (strcasecmp(name, reserved) == 0)
            return true;
    }
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// No empty, "." or ".." component and no trailing "/".
bool HasPlainComponents(const std::string &p)
{
    if (p.back() == '/')
        return false;
    for (size_t at = 1; at <= p.size();) {
        const size_t end = std::min(p.find('/', at), p.size());
        const std::string part = p.substr(at, end - at);
        if (part.empty() || part == "." || part == "..")
            return false;
        at = end + 1;
    }
    return true;
}

// No symbolic link among the existing components.
bool HasNoLink(const std::string &p)
{
    for (size_t end = p.find('/', 1);; end = p.find('/', end + 1)) {
        const std::string prefix = p.substr(0, end);
        struct stat st{};
        if (lstat(prefix.c_str(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR;
        if (S_ISLNK(st.st_mode))
            return false;
        if (end == std::string::npos)
            return true;
    }
}

// A share folder the call may create, move into or remove: absolute and plain, on a volume
// and below its root (a USB or eSATA share may be the whole partition), with no symbolic
// link among its existing components.
bool IsPlainSharePath(const char *path)
{
    if (path == nullptr || path[0] != '/')
        return false;
    const std::string p(path);
    if (!HasPlainComponents(p))
        return false;
    VOLUME_PATH_INFO info{};
    if (TARVVolumePathParse(path, &info) != 0)
        return false;
    const size_t rootLen = strlen(info.szRootPath);
    const bool whole = p.size() == rootLen;
    if (p.compare(0, rootLen, info.szRootPath) != 0 || (!whole && p[rootLen] != '/'))
        return false;
    if (whole && info.kind != VOLUME_KIND_USB && info.kind != VOLUME_KIND_SATA)
        return false;
    return HasNoLink(p);
}

// Whether one path is the other or lies inside it.
bool PathsNest(const std::string &a, const std::string &b)
{
    const auto inside = [](const std::string &outer, const std::string &inner) {
        return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
    };
    return a == b || inside(a, b) || inside(b, a);
}

bool IsEmptyFolder(const char *path)
{
    tarv::DirPtr dir(opendir(path));
    if (!dir)
        return false;
    while (const dirent *e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            return false;
    }
    return true;
}

bool ArgumentsAllowed(const Change &c)
{
    if (c.share == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    if (!BlTLIBIsShareName(c.share->szName) || IsRefusedName(c.share->szName)) {
        TARV_LOG(LOG_ERR, "Bad BlTLIBIsShareName with %s", c.share->szName != nullptr ? c.share->szName : "");
        TLIBC_ERR_SET(TLIB_ERR_SHARE_NAME);
        return false;
    }
    return true;
}

bool ReadOldRecord(Change &c)
{
    TARVSHARE *old = nullptr;
    const int got = ShareGetIn(c.batch, c.oldName, &old);
    c.old.reset(old);
    if (got != 0)
        return false;
    c.oldRecordName = c.old->szName;
    return true;
}

// The target of a move must be free or an empty folder (0xA300).
bool MoveTargetFree(Change &c)
{
    struct stat st{};
    if (lstat(c.share->szPath, &st) == 0) {
        if (!S_ISDIR(st.st_mode) || !IsEmptyFolder(c.share->szPath)) {
            TARV_LOG(LOG_ERR, "The target [%s] of share %s exists", c.share->szPath, c.oldName);
            TLIBC_ERR_SET(TLIB_ERR_TARGET_EXISTS);
            return false;
        }
        c.targetFolderMode = st.st_mode & 07777;
    } else if (errno != ENOENT && errno != ENOTDIR) {
        TLIBC_ERR_SET(TLIB_ERR_SHARE_PATH);
        return false;
    }
    return true;
}

// A new folder, or a folder that moves: a plain path on a volume (0x9A00); a move's
// target must be free and apart from the old one (0x0D00).
bool PathsAllowed(Change &c)
{
    const TARVSHARE *old = c.old.get();
    if (!HasPath(c.share))
        return true;  // the store refuses it under the lock
    const bool moves = !c.Creating() && HasPath(old) && strcmp(old->szPath, c.share->szPath) != 0;
    if (!c.Creating() && !moves)
        return true;
    if (!IsPlainSharePath(c.share->szPath)) {
        TARV_LOG(LOG_ERR, "Illegal share path [%s]", c.share->szPath);
        TLIBC_ERR_SET(TLIB_ERR_SHARE_PATH);
        return false;
    }
    if (!moves)
        return true;
    if (PathsNest(old->szPath, c.share->szPath)) {
        TARV_LOG(LOG_ERR, "Illegal path old:[%s], new:[%s]", old->szPath, c.share->szPath);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return false;
    }
    return MoveTargetFree(c);
}

}  // namespace

void AddRequestSteps(Change &c, StepList &steps)
{
    steps.Add("check the arguments", [&c] { return ArgumentsAllowed(c); });
    if (!c.Creating())
        steps.Add("read the old record", [&c] { return ReadOldRecord(c); });
}

void AddPathSteps(Change &c, StepList &steps)
{
    steps.Add("check the paths", [&c] {
        // A change needs both volumes writable.
        return PathsAllowed(c) && (c.Creating() || (ShareVolumeWritableCheck(c.share->szPath) != 0 &&
                                                    ShareVolumeWritableCheck(c.old->szPath) != 0));
    });
}

}  // namespace tarv::share::set
