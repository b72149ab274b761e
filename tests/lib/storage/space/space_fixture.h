// A fixture appliance for the storage-space enumeration: every part is real except md.
//
//   vg1     a pool on md2 (raid5: sda5 sdb5 sdc5) and md3 (raid1: sda6 sdb6), real LVM
//           metadata on loop nodes of those names, with volume_1 ("/volume1", its device
//           "/dev/mapper/vg1-volume_1" a loop node of kVolume1Bytes) and the LUN iscsi_0
//   md4     a plain raid1 volume "/volume2" on sdc3 sdd3 that resyncs (a loop node of
//           kMd4Bytes)
//   md5     an SSD cache of volume_1 (its reference is volume_1's LV UUID)
//   sde3    unused space
// the layer map lists "/dev/mapper/cachedev1" as FCACHE over volume_1, and a live builder
// announces "/volume3": step 1, device type 2, raid1 on three disks, the last a spare.
//
// Later storage tests extend it: Base() gives the trusted "/tmp/space", the factory
// defaults and the md fake without LVM; Appliance() adds the rest; Building(),
// CopyProgress(), MkfsProgress() and ResizeProgress() add builders and progress files.
#ifndef TARV_TESTS_SPACE_FIXTURE_H
#define TARV_TESTS_SPACE_FIXTURE_H

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../disk/disk_fixture.h"
#include "../lvm/lvm_fixture.h"
#include "../raid/md_fake.h"
#include "tarv/space.h"
#include "tarv/virtual_space.h"
#include "tarv_test.h"

namespace spacetest {

inline const char kVolume1Uuid[] = "Vol1aa-0000-1111-2222-3333-4444-555555";
inline const char kLunUuid[] = "LunAAA-0000-1111-2222-3333-4444-555555";
inline const char kVgUuid[] = "Vg1uid-0000-1111-2222-3333-4444-555555";
inline constexpr uint64_t kVolume1Bytes = 12ull << 20;
inline constexpr uint64_t kMd4Bytes = 20ull << 20;
inline constexpr uint64_t kVgBytes = 1ull << 30;

inline std::string MapSpace(const std::string &path, const std::string &ref, const std::string &device,
                            const std::string &reference = "")
{
    return "\t<space path=\"" + path + "\" reference=\"" + ref + "\" >\n\t\t<device>\n" + device +
           "\t\t</device>\n\t\t<reference>\n" + reference + "\t\t</reference>\n\t</space>\n";
}

inline std::string MapRaid(const std::string &path, const std::string &uuid, const std::string &level,
                           const std::string &indent = "\t\t\t")
{
    return indent + "<raid path=\"" + path + "\" uuid=\"" + uuid + "\" level=\"" + level +
           "\" version=\"1.2\">\n" + indent + "</raid>\n";
}

// The map entry of a volume "/volume<number>" on the RAID array "/dev/md<md>".
inline std::string RaidVolume(int md, int number, const std::string &level = "raid1")
{
    const std::string dev = "/dev/md" + std::to_string(md);
    return MapSpace(dev, "/volume" + std::to_string(number), MapRaid(dev, "u" + std::to_string(md), level));
}

inline std::string MapLvm(const std::string &vg, const std::string &uuid, const std::string &raids,
                          const std::string &status = "normal")
{
    return "\t\t\t<lvm path=\"/dev/" + vg + "\" uuid=\"" + uuid + "\" designed_pv_counts=\"2\" status=\"" + status +
           "\" total_size=\"" + std::to_string(kVgBytes) + "\" free_size=\"0\" pe_size=\"4194304\">\n" +
           "\t\t\t\t<raids>\n" + raids + "\t\t\t\t</raids>\n\t\t\t</lvm>\n";
}

inline std::string MapVolume(const std::string &tag, const std::string &path, const std::string &dev)
{
    return "\t\t\t\t<" + tag + " path=\"" + path + "\" dev_path=\"" + dev + "\">\n\t\t\t\t</" + tag + ">\n";
}

inline void WriteMap(const std::string &spaces)
{
    tarvtest::WriteFile(SPACE_MAP_FILE, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<spaces>\n" + spaces +
                                            "</spaces>\n");
}

// A member in sysfs for each name ("sda5"), in slot order.
inline void Members(const std::string &md, const std::vector<std::string> &names)
{
    int slot = 0;
    for (const auto &n : names)
        mdfake::Member(md, n, "in_sync", std::to_string(slot++));
}

// level: the md number (1 raid1, 5 raid5, 0 raid0, -1 linear).
inline mdfake::Array &AddArray(const std::string &md, int level, const std::vector<std::string> &members,
                               int raidDisks = -1)
{
    Members(md, members);
    return mdfake::AddArray("/dev/" + md,
                            mdfake::Info(level, raidDisks < 0 ? static_cast<int>(members.size()) : raidDisks), 0);
}

// The pool metadata area of a VG ("/dev/vg1") holding the entries, on a loop node where
// the logical volume would be (no device-mapper here). Rewrites an area made before.
inline std::unique_ptr<tarvtest::LoopDevice> PoolMetaArea(const std::string &vg,
                                                          const std::vector<std::pair<std::string, std::string>> &entries,
                                                          std::unique_ptr<tarvtest::LoopDevice> area = nullptr)
{
    const std::string node = vg + "/" POOL_META_AREA_NAME;
    tarvtest::MakeDirs(vg);
    if (area == nullptr)
        area = std::make_unique<tarvtest::LoopDevice>(256 * 1024, node);
    auto field = [](const std::string &text, size_t width) {
        std::string f = text;
        f.resize(width, '\0');
        return f;
    };
    auto be = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    std::string bytes = field(POOL_META_MAGIC, POOL_META_MAGIC_SIZE) + be(POOL_META_VERSION) +
                        be(static_cast<uint32_t>(entries.size()));
    for (const auto &[k, v] : entries)
        bytes += field(k, POOL_META_FIELD_SIZE) + field(v, POOL_META_FIELD_SIZE);
    bytes.resize(64 * 1024, '\0');
    const int fd = open(node.c_str(), O_WRONLY);
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write " + node);
    fsync(fd);
    close(fd);
    return area;
}

class SpaceAppliance : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (pid_t p : children_) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        TARVSpaceInfoListFree(list_);
    }

    // The trusted "/tmp/space", the port masks (internal bays a to f), the reader of
    // the factory defaults that says yes to RAID and RAID groups, and sysfs for md.
    void Base()
    {
        tarvtest::MakeDirs(SPACE_TMP_DIR, 0755);
        chmod(SPACE_TMP_DIR, 0755);
        disktest::WriteDefaults();
        tarvtest::InstallStandIn("/bin/get_key_value", "yes\n");
        mdfake::SysBlock();
        mdfake::Install();
    }

    // A process that lives as long as the test: a builder or a copy tool.
    pid_t Live()
    {
        pid_t p = fork();
        if (p == 0) {
            for (;;)
                pause();
        }
        children_.push_back(p);
        return p;
    }

    // A builder's file, named by a live builder's pid.
    std::string Building(const std::string &content, int number = 1)
    {
        const pid_t pid = Live();
        const std::string path =
            std::string(SPACE_TMP_DIR "/" SPACE_BUILDING_FILE_PREFIX) + std::to_string(pid) + "_" + std::to_string(number);
        tarvtest::WriteFile(path, "pid=" + std::to_string(pid) + "\n" + content);
        return path;
    }

    // A block copy of a device under way in a live copy tool: bytes done of total.
    void CopyProgress(const std::string &deviceName, uint64_t doneBytes, uint64_t totalBytes)
    {
        tarvtest::WriteFile("/tmp/tarvdd." + deviceName + "." + std::to_string(Live()),
                            std::to_string(doneBytes) + "/" + std::to_string(totalBytes) + "\n");
    }

    // The progress files of the file-system tools ("md22" for "/dev/md22"); the grow
    // tool's progress is believed only while the process list shows it running.
    static void MkfsProgress(const std::string &deviceName, const std::string &text)
    {
        tarvtest::WriteFile("/tmp/mkfs.progress." + deviceName, text);
    }
    static void ResizeProgress(const std::string &deviceName, const std::string &text)
    {
        tarvtest::WriteFile("/tmp/resize2fs.progress." + deviceName, text);
        tarvtest::InstallStandIn("/bin/ps", "  PID USER  COMMAND\n " + tarvtest::ListedPid("/sbin/resize2fs") + " root  /sbin/resize2fs -p /dev/" + deviceName + "\n");
    }

    static std::string PoolSpace()
    {
        return MapSpace("/dev/vg1", SPACE_MAP_REF_POOL,
                        MapLvm("vg1", kVgUuid,
                               MapRaid("/dev/md2", "md2-uuid", "raid5", "\t\t\t\t\t") +
                                   MapRaid("/dev/md3", "md3-uuid", "raid1", "\t\t\t\t\t")),
                        "\t\t\t<volumes>\n" + MapVolume("volume", "/volume1", "/dev/vg1/volume_1") +
                            "\t\t\t</volumes>\n\t\t\t<iscsitrgs>\n" +
                            MapVolume("iscsitrg", "iSCSI_0", "/dev/vg1/iscsi_0") + "\t\t\t</iscsitrgs>\n");
    }

    static std::string Md4Space()
    {
        return MapSpace("/dev/md4", "/volume2", MapRaid("/dev/md4", "md4-uuid", "raid1"),
                        MapVolume("volume", "/volume2", "/dev/md4"));
    }

    static std::string CacheSpace()
    {
        return MapSpace("/dev/md5", std::string(SPACE_MAP_REF_SSDCACHE ":") + kVolume1Uuid,
                        MapRaid("/dev/md5", "md5-uuid", "raid0"));
    }

    static std::string UnusedSpace() { return MapSpace("/dev/sde3", SPACE_MAP_REF_UNUSED, ""); }

    void Appliance()
    {
        lvm_ = std::make_unique<lvmtest::LvmArrays>(std::vector<std::string>{"/dev/md2", "/dev/md3"});
        lvmtest::LvmArrays::CreateVG("vg1", {"/dev/md2", "/dev/md3"});
        lvmtest::LvmArrays::AddLVs("vg1", {{"volume_1", kVolume1Uuid, 0, 0, 2}, {"iscsi_0", kLunUuid, 1, 0, 1}});
        tarvtest::MakeDirs("/dev/mapper");
        loops_.push_back(std::make_unique<tarvtest::LoopDevice>(kMd4Bytes, "/dev/md4"));
        loops_.push_back(std::make_unique<tarvtest::LoopDevice>(kVolume1Bytes, "/dev/mapper/vg1-volume_1"));
        Base();

        AddArray("md2", 5, {"sda5", "sdb5", "sdc5"});
        AddArray("md3", 1, {"sda6", "sdb6"});
        mdfake::Array &md4 = AddArray("md4", 1, {"sdc3", "sdd3"});
        md4.sync = {1, 300, 1000};
        AddArray("md5", 0, {"sdf3"});

        WriteMap(PoolSpace() + Md4Space() + CacheSpace() + UnusedSpace());
        tarvtest::WriteFile(VSPACE_LAYER_FILE,
                            "u-1=\"SPACE:/dev/vg1/volume_1,FCACHE:/dev/mapper/cachedev1,REFERENCE:/volume1\"\n");
        Building("path=/volume3\nspace_type=1\ndevice_type=2\nstep=1\nis_add_spare=1\nraid_level=2\n"
                 "pool_path=/dev/md6\ndisks=/dev/sda,/dev/sdb,/dev/sdc\n");
    }

    // The records of a list in order.
    static std::vector<SPACE_INFO *> Records(SPACE_INFO *list)
    {
        std::vector<SPACE_INFO *> out;
        for (SPACE_INFO *s = list; s != nullptr; s = s->next)
            out.push_back(s);
        return out;
    }

    static std::vector<std::string> RefPaths(SPACE_INFO *list)
    {
        std::vector<std::string> out;
        for (SPACE_INFO *s = list; s != nullptr; s = s->next)
            out.push_back(s->szRefPath);
        return out;
    }

    static std::vector<std::string> RaidPaths(const SPACE_INFO *s)
    {
        std::vector<std::string> out;
        for (const RAID_LIST *n = s->pRaidList; n != nullptr; n = n->next)
            out.push_back(n->pInfo->szPath);
        return out;
    }

    SPACE_INFO *list_ = nullptr;
    std::vector<pid_t> children_;
    std::unique_ptr<lvmtest::LvmArrays> lvm_;
    std::vector<std::unique_ptr<tarvtest::LoopDevice>> loops_;
};

}  // namespace spacetest

#endif
