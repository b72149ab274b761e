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

// Empties the open folder dir: 0, or the errno of the first failure.
int Empty(int dir)
{
    // The names are read first: a folder's listing is not to change under its reader.
    std::vector<std::string> names;
    {
        tarv::DirPtr scan = ScanFolder(dir);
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
        if (RemoveTreeAt(dir, n.c_str()) != 0 && first == 0)
            first = errno;
    }
    return first;
}

}  // namespace

int RemoveTreeAt(int dirFd, const char *name)
{
    // A name swapped between the look and the removal is looked at once more.
    int err = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st{};
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : -1;
        if (!S_ISDIR(st.st_mode)) {
            if (unlinkat(dirFd, name, 0) == 0 || errno == ENOENT)
                return 0;
            err = errno;
            if (err == EISDIR)
                continue;  // a folder took its place
            break;
        }
        tarv::UniqueFd sub(OpenFolderAt(dirFd, name));
        if (!sub) {
            err = errno;
            if (err == ENOENT)
                return 0;
            if (err == ELOOP || err == ENOTDIR)
                continue;  // a link or a file took its place: removed as such
            break;
        }
        const int inner = Empty(sub.get());
        sub.reset();
        if (unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT)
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

int RemoveTreeNoFollow(std::string_view path)
{
    std::string name;
    tarv::UniqueFd dir(OpenParentNoFollow(path, &name));
    if (!dir)
        return errno == ENOENT ? 0 : -1;
    return RemoveTreeAt(dir.get(), name.c_str());
}

}  // namespace tarv::file
