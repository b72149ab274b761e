#include "io_faults.h"

#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

struct Fault {
    bool armed = false;
    tarvtest::IoCall call = tarvtest::IoCall::kFsync;
    std::string prefix;
    int left = 0;
    int hits = 0;
};

Fault g_fault;

// Whether this call on fd is the one to fail; counts it when it is.
bool Strikes(tarvtest::IoCall call, int fd)
{
    if (!g_fault.armed || g_fault.call != call || g_fault.left == 0 || fd < 0)
        return false;
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path);
    if (n < 0 || std::string(path, static_cast<size_t>(n)).compare(0, g_fault.prefix.size(), g_fault.prefix) != 0)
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
    if ((op & LOCK_UN) != 0 && Strikes(tarvtest::IoCall::kUnlock, fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, op);
}
