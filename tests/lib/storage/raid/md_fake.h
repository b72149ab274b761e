// md arrays for tests: a table of arrays keyed by device path that answers the md
// requests of the platform layer, and the sysfs and "/proc/devices" files the md code
// reads, laid out in the test's own sandbox.
#ifndef TARV_TESTS_RAID_MD_FAKE_H
#define TARV_TESTS_RAID_MD_FAKE_H

#include <fcntl.h>
#include <linux/raid/md_u.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "tarv/platform.h"
#include "tarv_test.h"

namespace mdfake {

enum class State {
    kRunning,
    kStopped,  // every request fails with ENODEV
    kAbsent,   // the device does not open
    kFailing,  // the request named by failRequest fails with failErrno
};

enum class Request { kInfo, kSize, kStatus, kSync, kDeviceNumbers };

struct Array {
    State state = State::kRunning;
    Request failRequest = Request::kInfo;
    int failErrno = EIO;
    mdu_array_info_t info{};
    unsigned long long size = 0;            // bytes
    int status = 0;                         // platform word: 0 normal, 1 degraded, 2 crashed
    std::array<unsigned long long, 3> sync{};  // {under way, done, total}
    unsigned int major = 9, minor = 0;
    // Called before every answer: a test may change the array from one call to the next
    // (a resync that ends, an array that stops).
    std::function<void(Array &, Request)> before;
    std::map<Request, int> calls;
};

inline std::map<std::string, Array> &Arrays()
{
    static std::map<std::string, Array> arrays;
    return arrays;
}

// The descriptors handed out, by the path they were opened for.
inline std::map<int, std::string> &OpenFds()
{
    static std::map<int, std::string> fds;
    return fds;
}

// The information record of an array: md level number (5 raid5, -1 linear ...), member
// slots, metadata major version and per-member size in KiB.
inline mdu_array_info_t Info(int mdLevel, int raidDisks, int metaMajor = 1, int sizeKiB = 0)
{
    mdu_array_info_t i{};
    i.major_version = metaMajor;
    i.minor_version = metaMajor == 0 ? 90 : 2;
    i.level = mdLevel;
    i.size = sizeKiB;
    i.raid_disks = raidDisks;
    i.nr_disks = raidDisks;
    i.active_disks = raidDisks;
    i.working_disks = raidDisks;
    return i;
}

inline int Open(const char *path)
{
    auto it = Arrays().find(path != nullptr ? path : "");
    if (it == Arrays().end() || it->second.state == State::kAbsent) {
        errno = ENOENT;
        return -1;
    }
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        OpenFds()[fd] = path;
    return fd;
}

// The array of an open descriptor, after its hook ran; nullptr with errno set when the
// request is to fail.
inline Array *Answer(int fd, Request request)
{
    auto f = OpenFds().find(fd);
    if (f == OpenFds().end()) {
        errno = EBADF;
        return nullptr;
    }
    auto it = Arrays().find(f->second);
    if (it == Arrays().end()) {
        errno = ENODEV;
        return nullptr;
    }
    Array &a = it->second;
    ++a.calls[request];
    if (a.before)
        a.before(a, request);
    if (a.state == State::kStopped && request != Request::kDeviceNumbers) {
        errno = ENODEV;
        return nullptr;
    }
    if (a.state == State::kFailing && a.failRequest == request) {
        errno = a.failErrno;
        return nullptr;
    }
    return &a;
}

inline int ArrayInfo(int fd, mdu_array_info_t *info)
{
    Array *a = Answer(fd, Request::kInfo);
    if (a == nullptr)
        return -1;
    *info = a->info;
    return 0;
}

inline int Size(int fd, unsigned long long *bytes)
{
    Array *a = Answer(fd, Request::kSize);
    if (a == nullptr)
        return -1;
    *bytes = a->size;
    return 0;
}

inline int Status(int fd, int *status)
{
    Array *a = Answer(fd, Request::kStatus);
    if (a == nullptr)
        return -1;
    *status = a->status;
    return 0;
}

inline int SyncStatus(int fd, unsigned long long sync[3])
{
    Array *a = Answer(fd, Request::kSync);
    if (a == nullptr)
        return -1;
    for (int i = 0; i < 3; ++i)
        sync[i] = a->sync[static_cast<size_t>(i)];
    return 0;
}

inline int DeviceNumbers(int fd, unsigned int *major, unsigned int *minor)
{
    Array *a = Answer(fd, Request::kDeviceNumbers);
    if (a == nullptr)
        return -1;
    *major = a->major;
    *minor = a->minor;
    return 0;
}

inline void Install()
{
    TARV_PLATFORM platform{};
    platform.mdOpen = Open;
    platform.mdArrayInfo = ArrayInfo;
    platform.mdSize = Size;
    platform.mdStatus = Status;
    platform.mdSyncStatus = SyncStatus;
    platform.mdDeviceNumbers = DeviceNumbers;
    TARVPlatformSet(&platform);
}

// Adds an array (running, minor number N of /dev/mdN) and installs the fake.
inline Array &AddArray(const std::string &path, const mdu_array_info_t &info, unsigned long long sizeBytes = 0)
{
    Install();
    Array &a = Arrays()[path];
    a = Array{};
    a.info = info;
    a.size = sizeBytes;
    const size_t digits = path.find_first_of("0123456789");
    if (digits != std::string::npos)
        a.minor = static_cast<unsigned int>(std::stoul(path.substr(digits)));
    return a;
}

// A fresh tmpfs over "/sys/block" (once per test process) for the md directories below.
inline void SysBlock()
{
    static bool mounted = false;
    if (mounted)
        return;
    if (mount("tmpfs", "/sys/block", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") != 0)
        throw std::runtime_error(std::string("mount tmpfs on /sys/block: ") + strerror(errno));
    mounted = true;
}

inline std::string MdDir(const std::string &md) { return "/sys/block/" + md + "/md"; }

// "mdN/md/dev-<name>" with its state and slot files ("in_sync" and "0", "spare" and
// "none" ...).
inline void Member(const std::string &md, const std::string &name, const std::string &state,
                   const std::string &slot)
{
    SysBlock();
    const std::string dir = MdDir(md) + "/dev-" + name;
    tarvtest::MakeDirs(dir);
    tarvtest::WriteFile(dir + "/state", state + "\n");
    tarvtest::WriteFile(dir + "/slot", slot + "\n");
}

// Another file of "mdN/md" ("component_size", "array_state", "sync_action").
inline void MdFile(const std::string &md, const std::string &file, const std::string &text)
{
    SysBlock();
    tarvtest::MakeDirs(MdDir(md));
    tarvtest::WriteFile(MdDir(md) + "/" + file, text);
}

// The kernel's device list, bind-mounted over "/proc/devices" in the sandbox.
inline void ProcDevices(const std::string &text)
{
    tarvtest::WriteFile("/tmp/devices.fixture", text);
    umount2("/proc/devices", MNT_DETACH);
    if (mount("/tmp/devices.fixture", "/proc/devices", nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error(std::string("bind /proc/devices: ") + strerror(errno));
}

}  // namespace mdfake

#endif
