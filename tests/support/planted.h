// What a local user can put at a fixed name in "/tmp" before root comes to it: a link to a
// file of root's, a FIFO, a file of the user's own, a directory. Each is planted by a forked
// child that has dropped to a user the sandbox has no account for (kOtherUid), as that user
// would plant it.
#ifndef TARV_TESTS_SUPPORT_PLANTED_H
#define TARV_TESTS_SUPPORT_PLANTED_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "as_user.h"
#include "tarv_test.h"

namespace tarvtest {

// The file of root's that a planted link points at; it must stay as it is.
inline const char *kVictim = "/etc/victim";
inline const char *kVictimText = "root's own\n";

enum class Plant {
    kLink,           // a symbolic link to kVictim
    kFifo,           // a FIFO nobody writes to or reads
    kStrangersFile,  // a regular file of the stranger's, holding the given text
    kDirectory,      // an empty directory of the stranger's
};

struct PlantCase {
    const char *what;
    Plant plant;
};

inline const std::vector<PlantCase> &AllPlants()
{
    static const std::vector<PlantCase> cases = {
        {"a link to root's file", Plant::kLink},
        {"a FIFO", Plant::kFifo},
        {"another user's file", Plant::kStrangersFile},
        {"another user's directory", Plant::kDirectory},
    };
    return cases;
}

// Puts the plant at path as the stranger would; kVictim is (re)written first. True when
// it stands there.
inline bool PlantAt(const std::string &path, Plant plant, const std::string &text = "planted\n")
{
    WriteFile(kVictim, kVictimText, 0644);
    return AsUser(kOtherUid, [&] {
        switch (plant) {
        case Plant::kLink:
            return symlink(kVictim, path.c_str()) == 0;
        case Plant::kFifo:
            return mkfifo(path.c_str(), 0666) == 0;
        case Plant::kStrangersFile: {
            umask(0);
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            return ok && close(fd) == 0;
        }
        case Plant::kDirectory:
            return mkdir(path.c_str(), 0777) == 0;
        }
        return false;
    });
}

// Where root moved what stood at path: the names ".<base>.aside.<letters>" beside it, as
// full paths.
inline std::vector<std::string> MovedAside(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string dir = path.substr(0, slash == 0 ? 1 : slash);
    const std::string prefix = "." + path.substr(slash + 1) + ".aside.";
    std::vector<std::string> found;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return found;
    while (const dirent *e = readdir(d)) {
        if (std::string(e->d_name).rfind(prefix, 0) == 0)
            found.push_back((dir == "/" ? "" : dir) + "/" + e->d_name);
    }
    closedir(d);
    return found;
}

// Every entry below dir (links not followed): its mode, owner, and content or link target,
// so that a test can tell that nothing in a tree of root's changed.
inline std::map<std::string, std::string> TreeSnapshot(const std::string &dir)
{
    std::map<std::string, std::string> out;
    const RunResult r = Run({"/usr/bin/find", dir, "-mindepth", "1"});
    for (size_t at = 0; at < r.out.size();) {
        const size_t nl = r.out.find('\n', at);
        const std::string path = r.out.substr(at, nl - at);
        at = nl + 1;
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0)
            continue;
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
        if (S_ISREG(st.st_mode)) {
            what += ReadFile(path);
        } else if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            what += "-> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
        }
        out[path] = what;
    }
    return out;
}

}  // namespace tarvtest

#endif
