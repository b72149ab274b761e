/*
 * Opens a folder one name at a time, each relative to the folder opened just before, so that a
 * symbolic link at any step makes the open fail instead of being followed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/fd.h"
#include "file/open_folder.h"

namespace tarv::file {

int OpenFolderNoFollow(int dirFd, std::string_view path)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // dirFd is duplicated, so closing dir on the way down leaves the caller's descriptor open.
    tarv::UniqueFd dir(path.starts_with('/') ? open("/", kFlags)
                       : dirFd == AT_FDCWD   ? open(".", kFlags)
                                             : fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (!dir)
        return -1;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string part(path.substr(start, end - start));
        // May end one past path.size(), which stops the loop; "a//b" yields an empty part.
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            errno = EINVAL;
            return -1;
        }
        tarv::UniqueFd next(openat(dir.get(), part.c_str(), kFlags));
        if (!next)
            return -1;
        dir = std::move(next);
    }
    return dir.release();
}

}  // namespace tarv::file
