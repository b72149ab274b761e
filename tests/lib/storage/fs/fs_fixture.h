// Real mounts inside the sandbox: tmpfs, and ext2/ext3/ext4 on loop devices.
#ifndef TARV_TESTS_FS_FIXTURE_H
#define TARV_TESTS_FS_FIXTURE_H

#include <sys/mount.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarv/fs.h"
#include "tarv/list.h"
#include "tarv_test.h"

namespace fstest {

constexpr uint64_t kMiB = 1ULL << 20;

// A mount that goes when the object goes.
class Mount {
public:
    Mount(const std::string &source, const std::string &dir, const std::string &type, unsigned long flags = 0,
          const std::string &data = {})
        : dir_(dir)
    {
        tarvtest::MakeDirs(dir);
        if (mount(source.c_str(), dir.c_str(), type.c_str(), flags, data.empty() ? nullptr : data.c_str()) != 0)
            throw std::runtime_error("mount " + dir + ": " + strerror(errno));
    }
    ~Mount() { umount2(dir_.c_str(), MNT_DETACH); }
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
};

// A loop device with a fresh file system, mounted at dir.
struct Volume {
    Volume(const std::string &fsType, const std::string &dir, unsigned long flags = 0, uint64_t size = 32 * kMiB)
        : disk(size)
    {
        disk.Format(fsType);
        mounted = std::make_unique<Mount>(disk.path(), dir, fsType, flags);
    }
    tarvtest::LoopDevice disk;
    std::unique_ptr<Mount> mounted;
};

inline std::unique_ptr<Mount> Tmpfs(const std::string &dir, const std::string &size = "8m", unsigned long flags = 0)
{
    return std::make_unique<Mount>("tmpfs", dir, "tmpfs", flags, "size=" + size);
}

inline TLIBSZLIST *List(const std::vector<std::string> &items)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(512);
    for (const std::string &i : items)
        TLIBCSzListPush(&list, i.c_str());
    return list;
}

inline std::vector<std::string> Items(TLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; list != nullptr && i < list->nItem; ++i)
        items.push_back(TLIBCSzListGet(list, i));
    return items;
}

inline struct statfs StatFs(const std::string &path)
{
    struct statfs st{};
    if (statfs(path.c_str(), &st) != 0)
        throw std::runtime_error("statfs " + path);
    return st;
}

// The mount table a test wants, shown at "/proc/mounts" of this process; the mount
// points named in it are real directories, so that statfs answers for them.
inline void FakeMountTable(const std::string &text)
{
    tarvtest::WriteFile("/tmp/mounts.fixture", text);
    if (mount("/tmp/mounts.fixture", "/proc/self/mounts", nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error(std::string("bind the mount table: ") + strerror(errno));
}

}  // namespace fstest

#endif
