#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "fs/fs_internal.h"
#include "tarv/error.h"

namespace {

constexpr size_t kPathMax = 4096;

using DirId = std::pair<dev_t, ino_t>;

// The walk opens each directory by its path and closes it before going deeper, so a deep
// tree holds no more than one descriptor, and never changes the working directory.
uint64_t TreeSize(const std::string &dir, std::set<DirId> &entered)
{
    std::vector<std::string> subDirs;
    uint64_t sum = 0;
    {
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        tarv::DirPtr d(fdopendir(fd));
        if (!d) {
            close(fd);
            return 0;
        }
        while (const struct dirent *e = readdir(d.get())) {
            if (e->d_name[0] == '.')
                continue;
            struct stat st;
            if (fstatat(dirfd(d.get()), e->d_name, &st, 0) != 0)
                continue;
            if (S_ISREG(st.st_mode)) {
                sum += static_cast<uint64_t>(st.st_size);
            } else if (S_ISDIR(st.st_mode)) {
                // A path that would not fit adds nothing, as a directory that cannot be entered.
                if (dir.size() + 1 + strlen(e->d_name) >= kPathMax)
                    continue;
                // Links may lead back up the tree: each directory is entered once.
                if (!entered.insert({st.st_dev, st.st_ino}).second)
                    continue;
                subDirs.push_back(dir + "/" + e->d_name);
            }
        }
    }
    for (const std::string &sub : subDirs)
        sum += TreeSize(sub, entered);
    return sum;
}

}  // namespace

uint64_t TARVFSGetFullDirSize(const char *szDir)
{
    if (szDir == nullptr || *szDir == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    struct stat st;
    if (stat(szDir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
        return 0;
    }
    return tarv::OrOutOfMemory(uint64_t{0}, [&] {
        std::set<DirId> entered{{st.st_dev, st.st_ino}};
        return TreeSize(szDir, entered);
    });
}
