/*
 * Replaces fsync, fclose, flock and fdopen with wrappers that look up the next definition through
 * dlsym and hand calls on to it, unless the armed fault matches both the call and the path behind
 * its descriptor. IoFault and AfterOpen objects only fill and disarm two globals that the wrappers
 * consult, which is why a second object of the same kind throws while one is armed.
 */
#include "io_faults.h"

#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <functional>
#include <string>
#include <utility>

namespace {

struct Fault {
    bool armed = false;
    tarvtest::IoCall call = tarvtest::IoCall::kFsync;
    std::string prefix;
    // Strikes remaining: 2 fails two matching calls and then stops at 0, while -1 is never
    // decremented and so fails every match.
    int left = 0;
    int hits = 0;
};

Fault g_fault;

struct OpenHook {
    bool armed = false;
    bool ran = false;
    std::string prefix;
    std::function<void()> action;
};

OpenHook g_openHook;

// Asks /proc which path the descriptor has now, so it works only while fd is open; a failed
// readlink counts as no match.
bool PathBegins(int fd, const std::string &prefix)
{
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path);
    return n >= 0 && std::string(path, static_cast<size_t>(n)).compare(0, prefix.size(), prefix) == 0;
}

// Whether this call on fd is the one to fail; counts it when it is.
bool Strikes(tarvtest::IoCall call, int fd)
{
    if (!g_fault.armed || g_fault.call != call || g_fault.left == 0 || fd < 0)
        return false;
    if (!PathBegins(fd, g_fault.prefix))
        return false;
    if (g_fault.left > 0)
        --g_fault.left;
    ++g_fault.hits;
    return true;
}

template <typename Fn>
Fn Next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace tarvtest {

IoFault::IoFault(IoCall call, std::string prefix, int times)
{
    if (g_fault.armed)
        throw std::logic_error("one IoFault at a time");
    g_fault.call = call;
    g_fault.prefix = std::move(prefix);
    g_fault.left = times;
    g_fault.hits = 0;
    g_fault.armed = true;
}

IoFault::~IoFault() { g_fault.armed = false; }

int IoFault::Hits() const { return g_fault.hits; }

AfterOpen::AfterOpen(std::string prefix, std::function<void()> action)
{
    if (g_openHook.armed)
        throw std::logic_error("one AfterOpen at a time");
    g_openHook.prefix = std::move(prefix);
    g_openHook.action = std::move(action);
    g_openHook.ran = false;
    g_openHook.armed = true;
}

AfterOpen::~AfterOpen()
{
    g_openHook.armed = false;
    g_openHook.action = nullptr;
}

bool AfterOpen::Ran() const { return g_openHook.ran; }

}  // namespace tarvtest

extern "C" int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    if (Strikes(tarvtest::IoCall::kFsync, fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int fclose(FILE *fp)
{
    static const auto real = Next<int (*)(FILE *)>("fclose");
    // Decided before the real fclose, since afterwards the descriptor and its /proc link are gone.
    const bool strikes = fp != nullptr && Strikes(tarvtest::IoCall::kFclose, fileno(fp));
    const int rc = real(fp);
    if (!strikes)
        return rc;
    errno = EIO;
    return EOF;
}

extern "C" int flock(int fd, int op)
{
    static const auto real = Next<int (*)(int, int)>("flock");
    // Only a call with LOCK_UN can strike, so taking a lock goes straight to the C library.
    if ((op & LOCK_UN) != 0 && Strikes(tarvtest::IoCall::kUnlock, fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, op);
}

extern "C" FILE *fdopen(int fd, const char *mode) noexcept
{
    static const auto real = Next<FILE *(*)(int, const char *)>("fdopen");
    FILE *fp = real(fd, mode);
    if (fp != nullptr && g_openHook.armed && !g_openHook.ran && PathBegins(fd, g_openHook.prefix)) {
        // Set before action runs, so that an fdopen made inside action does not start it again.
        g_openHook.ran = true;
        g_openHook.action();
    }
    return fp;
}
