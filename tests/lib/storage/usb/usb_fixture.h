// USB and eSATA disks inside the sandbox: loop devices under the platform's names
// ("/dev/sdq", partitions "/dev/sdq1" over offsets of the same image), the factory port
// masks that make their letters USB and eSATA ports, and the hot-plug tables.
#ifndef TARV_TESTS_USB_FIXTURE_H
#define TARV_TESTS_USB_FIXTURE_H

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../fs/fs_fixture.h"
#include "tarv_test.h"

namespace usbtest {

constexpr uint64_t kMiB = 1ULL << 20;

// Internal bays a to f, cache bay h, USB ports q to u, eSATA ports v and w.
inline const char kDefaults[] =
    "unique=\"tarvonix_test\"\n"
    "usbportcfg=\"0x1f0000\"\n"
    "esataportcfg=\"0x600000\"\n"
    "internalportcfg=\"0x3f\"\n"
    "cacheportcfg=\"0x80\"\n"
    "defaultfs=\"ext4\"\n"
    "supportphoto=\"yes\"\n";

struct Part {
    unsigned char type;  // 0x83, 0x07, 0x0B ...
    uint64_t start;      // sector
    uint64_t sectors;
};

// A disk "/dev/<name>" with a DOS partition table listing parts, each also a device
// "/dev/<name><n>".
class Disk {
public:
    Disk(const std::string &name, uint64_t size, const std::vector<Part> &parts = {}, bool signature = true)
        : name_(name), size_(size), whole_(std::make_unique<tarvtest::LoopDevice>(size, "/dev/" + name))
    {
        if (!parts.empty() || signature) {
            std::string mbr(512, '\0');
            for (size_t i = 0; i < parts.size() && i < 4; ++i) {
                char *e = &mbr[446 + 16 * i];
                e[4] = static_cast<char>(parts[i].type);
                for (int b = 0; b < 4; ++b) {
                    e[8 + b] = static_cast<char>((parts[i].start >> (8 * b)) & 0xff);
                    e[12 + b] = static_cast<char>((parts[i].sectors >> (8 * b)) & 0xff);
                }
            }
            if (signature) {
                mbr[510] = static_cast<char>(0x55);
                mbr[511] = static_cast<char>(0xAA);
            }
            WriteSector(0, mbr);
        }
        for (size_t i = 0; i < parts.size(); ++i)
            parts_.push_back(std::make_unique<tarvtest::LoopDevice>(
                whole_->image(), parts[i].start * 512, parts[i].sectors * 512, Dev(static_cast<int>(i + 1))));
    }
    // Through the whole disk's own device, so that its reads see it.
    void WriteSector(uint64_t sector, const std::string &bytes) const
    {
        const int fd = open(Dev().c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * 512)) !=
                          static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0)
            throw std::runtime_error("write sector of " + Dev());
        close(fd);
    }
    void WriteMarker(const std::string &text = "U6S5B4B3K2P1M0G") const
    {
        std::string sector(512, '\0');
        memcpy(&sector[0], text.data(), text.size());
        WriteSector(16064, sector);
    }
    // partNo 0: the whole disk.
    std::string Dev(int partNo = 0) const { return "/dev/" + name_ + (partNo > 0 ? std::to_string(partNo) : ""); }
    void Format(int partNo, const std::string &fsType) const
    {
        std::vector<std::string> argv;
        if (fsType == "ntfs")
            argv = {"/usr/sbin/mkntfs", "-Q", "-F", "-q", Dev(partNo)};
        else if (fsType == "vfat")
            argv = {"/usr/sbin/mkfs.vfat", "-F", "32", Dev(partNo)};
        else
            argv = {"/sbin/mkfs." + fsType, "-q", Dev(partNo)};
        const tarvtest::RunResult r = tarvtest::Run(argv);
        if (r.status != 0)
            throw std::runtime_error("mkfs " + fsType + " " + Dev(partNo) + ": " + r.err + r.out);
    }

    const std::string &name() const { return name_; }
    uint64_t size() const { return size_; }

private:
    std::string name_;
    uint64_t size_;
    std::unique_ptr<tarvtest::LoopDevice> whole_;
    std::vector<std::unique_ptr<tarvtest::LoopDevice>> parts_;
};

// The backup-disk layout: partition 1 at sector 16065.
inline Part BackupPart(unsigned char type, uint64_t sectors = 40 * kMiB / 512) { return {type, 16065, sectors}; }

// An NTFS volume mounted with ntfs-3g: the mount table says "fuseblk".
class NtfsMount {
public:
    NtfsMount(const std::string &dev, const std::string &dir) : dir_(dir)
    {
        if (!tarvtest::Exists("/dev/fuse") && mknod("/dev/fuse", S_IFCHR | 0666, makedev(10, 229)) != 0)
            throw std::runtime_error("mknod /dev/fuse");
        tarvtest::MakeDirs(dir);
        const tarvtest::RunResult r = tarvtest::Run({"/usr/bin/ntfs-3g", dev, dir});
        if (r.status != 0)
            throw std::runtime_error("ntfs-3g " + dev + ": " + r.err);
    }
    ~NtfsMount() { umount2(dir_.c_str(), MNT_DETACH); }
    NtfsMount(const NtfsMount &) = delete;
    NtfsMount &operator=(const NtfsMount &) = delete;

private:
    std::string dir_;
};

}  // namespace usbtest

#endif
