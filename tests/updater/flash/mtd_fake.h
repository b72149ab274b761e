// An in-memory flash for the platform's MTD requests: 967 erase units of 16384 bytes
// holding the fixed 8-partition layout (sizes and data lengths) that format and
// re-partition change, MEMGETINFO answers for the device paths a test names, and any
// request made to fail. The partitions' contents are regular files at "/dev/mtd0" ...
// written by the real dd.
#ifndef TARV_TESTS_UPDATER_FLASH_MTD_FAKE_H
#define TARV_TESTS_UPDATER_FLASH_MTD_FAKE_H

#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tarv/platform.h"

namespace flashtest {

class MtdFake {
public:
    static constexpr uint32_t kUnits = 967;
    static constexpr uint32_t kErase = 16384;

    // The layout in erase units per partition, data lengths in bytes.
    MtdFake(const std::array<uint32_t, 8> &units, const std::array<uint32_t, 8> &lengths)
    {
        for (int i = 0; i < 8; ++i) {
            sizes[i] = units[i] * kErase;
            this->lengths[i] = lengths[i];
        }
        current = this;
        TARV_PLATFORM p = {};
        p.mtdOpen = &Open;
        p.mtdLayoutGet = &LayoutGet;
        p.mtdFormat = &Format;
        p.mtdPartition = &Partition;
        p.mtdInfoGet = &InfoGet;
        TARVPlatformSet(&p);
    }
    ~MtdFake()
    {
        TARVPlatformSet(nullptr);
        current = nullptr;
    }
    MtdFake(const MtdFake &) = delete;
    MtdFake &operator=(const MtdFake &) = delete;

    // Sizes in erase units, as the re-partition request takes them.
    std::array<uint32_t, 8> UnitSizes() const
    {
        std::array<uint32_t, 8> u{};
        for (int i = 0; i < 8; ++i)
            u[i] = sizes[i] / kErase;
        return u;
    }
    void Info(const std::string &path, uint32_t size, uint32_t erasesize)
    {
        mtd_info_user i = {};
        i.type = MTD_NORFLASH;
        i.size = size;
        i.erasesize = erasesize;
        info[path] = i;
    }

    uint32_t sizes[8] = {};
    uint32_t lengths[8] = {};
    std::map<std::string, mtd_info_user> info;
    // "open", "layout", "format", "partition" or "info": that request fails with EIO.
    std::set<std::string> fail;
    // "format N" and "partition u0 ... u7", in order.
    std::vector<std::string> requests;

private:
    static inline MtdFake *current = nullptr;
    std::map<int, std::string> fds_;

    static bool Failing(const char *what)
    {
        if (current->fail.count(what) == 0)
            return false;
        errno = EIO;
        return true;
    }
    static bool IsMtd0(int fd)
    {
        auto it = current->fds_.find(fd);
        if (it != current->fds_.end() && it->second == "/dev/mtd0")
            return true;
        errno = ENOTTY;
        return false;
    }
    static int Open(const char *path, int)
    {
        if (Failing("open"))
            return -1;
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            current->fds_[fd] = path;
        return fd;
    }
    static int LayoutGet(int fd, unsigned int layout[16])
    {
        if (Failing("layout") || !IsMtd0(fd))
            return -1;
        for (int i = 0; i < 8; ++i) {
            layout[2 * i] = current->sizes[i];
            layout[2 * i + 1] = current->lengths[i];
        }
        return 0;
    }
    static int Format(int fd, unsigned int units)
    {
        if (Failing("format") || !IsMtd0(fd))
            return -1;
        current->requests.push_back("format " + std::to_string(units));
        if (units != kUnits) {
            errno = EINVAL;
            return -1;
        }
        for (uint32_t &l : current->lengths)
            l = 0;
        return 0;
    }
    static int Partition(int fd, const unsigned int units[8])
    {
        if (Failing("partition") || !IsMtd0(fd))
            return -1;
        std::string r = "partition";
        uint64_t sum = 0;
        for (int i = 0; i < 8; ++i) {
            r += " " + std::to_string(units[i]);
            sum += units[i];
        }
        current->requests.push_back(r);
        if (sum > kUnits) {
            errno = EINVAL;
            return -1;
        }
        for (int i = 0; i < 8; ++i)
            current->sizes[i] = units[i] * kErase;
        return 0;
    }
    static int InfoGet(int fd, struct mtd_info_user *out)
    {
        if (Failing("info"))
            return -1;
        auto path = current->fds_.find(fd);
        auto it = path == current->fds_.end() ? current->info.end() : current->info.find(path->second);
        if (it == current->info.end()) {
            errno = ENOTTY;
            return -1;
        }
        *out = it->second;
        return 0;
    }
};

}  // namespace flashtest

#endif
