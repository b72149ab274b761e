#include "fs/full_dir_size.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "file/walk.h"

namespace {

constexpr size_t kPathMax = 4096;

using DirId = std::pair<dev_t, ino_t>;

struct Sub {
    std::string name;
    struct stat st;
};

// One open folder of the walk and what it was when examined.
struct Held {
    tarv::UniqueFd fd;
    struct stat st{};
};

uint64_t Folder(Held &self, size_t pathLen, std::set<DirId> &entered, Held *parent, int depth)
{
    std::vector<Sub> subs;
    uint64_t sum = 0;
    {
        tarv::DirPtr d(tarv::file::ScanFolder(self.fd.get()));
        if (!d)
            return 0;
        while (const struct dirent *e = readdir(d.get())) {
            if (e->d_name[0] == '.')
                continue;
            struct stat st{};
            if (fstatat(self.fd.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(st.st_mode)) {
                sum += static_cast<uint64_t>(st.st_size);
            } else if (S_ISDIR(st.st_mode)) {
                // A path that would not fit adds nothing, as a folder that cannot be entered.
                if (pathLen + 1 + strlen(e->d_name) >= kPathMax)
                    continue;
                // A mount of a folder above may lead back up the tree: each is entered once.
                if (!entered.insert({st.st_dev, st.st_ino}).second)
                    continue;
                subs.push_back(Sub{e->d_name, st});
            }
        }
    }
    const bool release = parent != nullptr && depth >= tarv::file::kWalkHeldLevels;
    if (release)
        parent->fd.reset();
    for (const Sub &sub : subs) {
        Held below;
        below.fd.reset(tarv::file::OpenFolderAt(self.fd.get(), sub.name.c_str(), &sub.st));
        if (!below.fd)
            continue;
        below.st = sub.st;
        sum += Folder(below, pathLen + 1 + sub.name.size(), entered, &self, depth + 1);
        if (!self.fd)
            break;  // moved away meanwhile: the rest is not reached
    }
    if (release && self.fd)
        parent->fd.reset(tarv::file::ReachParentAt(self.fd.get(), parent->st));
    return sum;
}

}  // namespace

uint64_t tarv::fs::FullDirSizeAt(int dirFd, const char *path)
{
    return tarv::OrOutOfMemory(uint64_t{0}, [&] {
        Held top;
        top.fd.reset(dup(dirFd));
        if (!top.fd || fstat(top.fd.get(), &top.st) != 0 || !S_ISDIR(top.st.st_mode))
            return uint64_t{0};
        std::set<DirId> entered{{top.st.st_dev, top.st.st_ino}};
        return Folder(top, path != nullptr ? strlen(path) : 0, entered, nullptr, 0);
    });
}
