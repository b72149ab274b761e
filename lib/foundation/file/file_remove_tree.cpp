#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/fd.h"
#include "file/walk.h"

namespace tarv::file {

namespace {

int Remove(tarv::UniqueFd &dir, const struct stat &dirSt, const char *name, int depth);

// Empties the open folder dir (its status dirSt); dir may be closed and opened again on
// the way. 0, or the errno of the first failure.
int Empty(tarv::UniqueFd &dir, const struct stat &dirSt, int depth)
{
    // The names are read first: a folder's listing is not to change under its reader.
    std::vector<std::string> names;
    {
        tarv::DirPtr scan = ScanFolder(dir.get());
        if (!scan)
            return errno;
        errno = 0;
        while (const struct dirent *e = readdir(scan.get())) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        }
        if (errno != 0)
            return errno;
    }
    int first = 0;
    for (const std::string &n : names) {
        if (!dir)
            return first != 0 ? first : ESTALE;
        if (Remove(dir, dirSt, n.c_str(), depth) != 0 && first == 0)
            first = errno;
    }
    return first;
}

int Remove(tarv::UniqueFd &dir, const struct stat &dirSt, const char *name, int depth)
{
    // A name swapped between the look and the removal is looked at once more.
    int err = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st{};
        if (fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : -1;
        if (!S_ISDIR(st.st_mode)) {
            if (unlinkat(dir.get(), name, 0) == 0 || errno == ENOENT)
                return 0;
            err = errno;
            if (err == EISDIR)
                continue;  // a folder took its place
            break;
        }
        tarv::UniqueFd sub(OpenFolderAt(dir.get(), name, &st));
        if (!sub) {
            err = errno;
            if (err == ENOENT)
                return 0;
            if (err == ELOOP || err == ENOTDIR || err == ESTALE)
                continue;  // a link, a file or another folder took its place
            break;
        }
        const bool release = depth >= kWalkHeldLevels;
        if (release)
            dir.reset();
        int inner = Empty(sub, st, depth + 1);
        if (release) {
            dir.reset(ReachParentAt(sub.get(), dirSt));
            if (!dir)
                return -1;
        }
        sub.reset();
        if (unlinkat(dir.get(), name, AT_REMOVEDIR) == 0 || errno == ENOENT)
            err = inner;
        else
            err = inner != 0 ? inner : errno;
        break;
    }
    if (err == 0)
        return 0;
    errno = err;
    return -1;
}

}  // namespace

int RemoveTreeAt(int dirFd, const char *name)
{
    // Only a name in dirFd: "", "." and ".." would empty or remove the folder itself or the
    // one above it, a path would reach through what lies on the way.
    if (name == nullptr || name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 ||
        strchr(name, '/') != nullptr) {
        errno = EINVAL;
        return -1;
    }
    tarv::UniqueFd dir(dirFd == AT_FDCWD ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                         : fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    struct stat dirSt{};
    if (!dir || fstat(dir.get(), &dirSt) != 0)
        return -1;
    return Remove(dir, dirSt, name, 0);
}

int RemoveTreeNoFollow(std::string_view path)
{
    std::string name;
    tarv::UniqueFd dir(OpenParentNoFollow(path, &name));
    if (!dir)
        return errno == ENOENT ? 0 : -1;
    return RemoveTreeAt(dir.get(), name.c_str());
}

}  // namespace tarv::file
