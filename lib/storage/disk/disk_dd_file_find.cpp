#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "disk/disk_internal.h"
#include "tarv/proc.h"

namespace {

constexpr char kDir[] = "/tmp";

// The pid after the last '.', in decimal digits only and above 1: anything else (".0"
// names the caller's process group, ".-1" every process) is no copy's pid.
int PidOf(const std::string &name)
{
    const std::size_t dot = name.rfind('.');
    const std::string digits = name.substr(dot + 1);
    if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const long long v = std::stoll(digits);
    return v > 1 && v <= INT_MAX ? static_cast<int>(v) : -1;
}

}  // namespace

int tarv::disk::DiskDDFileFind(const char *device, char *path, int pathSize, int *pid)
{
    if (device == nullptr)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        const char *slash = strrchr(device, '/');
        const std::string name = slash != nullptr ? slash + 1 : device;
        if (name.empty())
            return -1;
        // The names the pattern "/tmp/tarvdd.<name>.*" expands to, in sorted order; the
        // device name is taken as it is, never as a pattern.
        const std::string prefix = "tarvdd." + name + ".";
        std::vector<std::string> matches;
        {
            tarv::DirPtr dir(opendir(kDir));
            if (!dir)
                return -1;
            while (dirent *e = readdir(dir.get())) {
                if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
                    matches.emplace_back(e->d_name);
            }
        }
        std::sort(matches.begin(), matches.end());

        for (const std::string &m : matches) {
            const std::string full = std::string(kDir) + "/" + m;
            // Anyone may write to "/tmp": only the copy tool's own files, root's regular
            // files, are believed; the rest is passed over and left alone.
            struct stat st;
            if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0)
                continue;
            const int p = PidOf(m);
            if (p < 0 || !TLIBCProcIsAlive(p)) {
                unlink(full.c_str());
                continue;
            }
            if (path != nullptr && pathSize > 0)
                snprintf(path, static_cast<std::size_t>(pathSize), "%s", full.c_str());
            if (pid != nullptr)
                *pid = p;
            return 0;
        }
        return -1;
    });
}
