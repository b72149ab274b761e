#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "common/fd.h"
#include "proc/tool.h"
#include "wins_internal.h"

namespace tarv::wins {

namespace {

double Seconds(const timespec &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9; }

// The process's start, in seconds since boot, and whether it is a zombie; false when it
// cannot be read.
bool ProcessStart(pid_t pid, double *sinceBoot, bool *zombie)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks: the fields start after its last ")".
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(text.substr(close + 1));
    std::string state, field;
    fields >> state;
    // Fields 4 to 21 come before the start time (field 22).
    for (int i = 4; i <= 21 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return false;
    const long hz = sysconf(_SC_CLK_TCK);
    if (hz <= 0)
        return false;
    *sinceBoot = static_cast<double>(ticks) / static_cast<double>(hz);
    *zombie = state == "Z" || state == "X";
    return true;
}

}  // namespace

pid_t ListBuildPid(const char *pidFile)
{
    UniqueFd fd(open(pidFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return 0;
    char buf[32] = "";
    const ssize_t n = read(fd.get(), buf, sizeof buf - 1);
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    char *end = nullptr;
    errno = 0;
    const long pid = strtol(buf, &end, 10);
    if (errno != 0 || end == buf || (*end != '\0' && *end != '\n') || pid <= 1 || pid > 0x3fffffff)
        return 0;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return 0;
    if (getpgid(static_cast<pid_t>(pid)) != pid)
        return 0;
    double start = 0;
    bool zombie = false;
    if (!ProcessStart(static_cast<pid_t>(pid), &start, &zombie) || zombie)
        return 0;
    // The file's time on the same clock as the start: a pid reused by a later process is
    // not the build that wrote the file.
    timespec real, boot;
    if (clock_gettime(CLOCK_REALTIME, &real) != 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return 0;
    const double written = Seconds(st.st_mtim) - (Seconds(real) - Seconds(boot));
    const double tick = 1.0 / static_cast<double>(std::max(1L, sysconf(_SC_CLK_TCK)));
    return start <= written + tick ? static_cast<pid_t>(pid) : 0;
}

bool DomainListBuildRunning()
{
    return ListBuildPid(kUserListBuildPidFile) > 0 || ListBuildPid(kGroupListBuildPidFile) > 0;
}

int ToolBoundMs(int ms) { return std::min(ms, tarv::proc::ToolTimeoutDefaultMs()); }

}  // namespace tarv::wins
