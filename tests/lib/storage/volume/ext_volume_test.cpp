#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "../fs/fs_fixture.h"
#include "../../accounts/share/share_fixture.h"
#include "../usb/usb_fixture.h"
#include "tarv/error.h"
#include "tarv/lock.h"
#include "tarv/volume.h"
#include "tarv_test.h"

namespace {

using usbtest::Disk;
using usbtest::kMiB;

uint64_t CeilMiB(uint64_t bytes) { return (bytes + kMiB - 1) / kMiB; }

// USB and eSATA disks with real mounts:
//  sdqa  partition 1 at /volumeUSB7/usbshare7-1, mounted first (its name begins with sdq's)
//  sdq   whole disk at /volumeUSB1/usbshare, disk 1
//  sdr   partitions 1 and 2 at /volumeUSB2/usbshare2-1 and -2, disk 2
//  sds   card reader, partition 1 at /volumeUSB3/usbshare3-1
//  sdt   card reader, whole card at /volumeUSB4/usbshare4
//  sdu   NTFS partition 1 (ntfs-3g) at /volumeUSB5/usbshare5-1, named by the share map
//  sdw   whole disk mounted at /mnt/x only, disk 6
//  sdx   backup disk (ext4 partition 1), not mounted, disk 8
//  sdy   not mounted, no number
//  sdz   whole disk at /volumeUSB12/usbshare, disk 12
//  sdv   eSATA, whole disk at /volumeSATA1/satashare, eSATA disk 1
class ExtVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        shares::Write("[global]\n\tworkgroup=WG\n", usbtest::kDefaults);
        tarvtest::WriteFile("/tmp/usbguidtab", "sdqa=GA\nsdq=GQ\nsdr=GR\nsds=GS\nsdt=GT\nsdu=GU\nsdw=GW\nsdx=GX\n"
                                               "sdz=GZ\n");
        tarvtest::WriteFile("/usr/tarv/etc/usbno_guid.map", "1=GQ\n2=GR\n3=GS\n4=GT\n5=GU\n6=GW\n7=GA\n8=GX\n12=GZ\n");
        tarvtest::WriteFile("/tmp/esataguidtab", "sdv=GV\n");
        tarvtest::WriteFile("/usr/tarv/etc/esatano_guid.map", "1=GV\n");
        tarvtest::WriteFile("/usr/tarv/etc/share_right.map",
                            "[GU|1]\n\tdisplay name=mapped\n\tpath=/volumeUSB5/usbshare5-1/mapped\n");
        disktest::SysBlock({"sdq", "sdr", "sds", "sdt", "sdu", "sdv", "sdw", "sdx", "sdy", "sdz", "sdqa"});
        tarvtest::WriteFile("/sys/block/sds/device/tarv_cardreader", "1\n");
        tarvtest::WriteFile("/sys/block/sdt/device/tarv_cardreader", "1\n");

        const usbtest::Part p1{0x83, 2048, 16 * kMiB / 512}, p2{0x83, 2048 + 16 * kMiB / 512, 16 * kMiB / 512};
        Whole("sdqa", {p1}, 1, "/volumeUSB7/usbshare7-1");
        Whole("sdq", {}, 0, "/volumeUSB1/usbshare");
        Disk &r = Add("sdr", {p1, p2});
        r.Format(1, "ext4");
        r.Format(2, "ext4");
        Mount(r, 1, "/volumeUSB2/usbshare2-1");
        Mount(r, 2, "/volumeUSB2/usbshare2-2", MS_RDONLY);
        Whole("sds", {p1}, 1, "/volumeUSB3/usbshare3-1");
        Whole("sdt", {}, 0, "/volumeUSB4/usbshare4");
        Disk &u = Add("sdu", {p1});
        u.Format(1, "ntfs");
        ntfs_ = std::make_unique<usbtest::NtfsMount>(u.Dev(1), "/volumeUSB5/usbshare5-1");
        Whole("sdw", {}, 0, "/mnt/x");
        Disk &x = Add("sdx", {usbtest::BackupPart(0x83, 16 * kMiB / 512)});
        x.Format(1, "ext4");
        x.WriteMarker();
        Add("sdy", {});
        Whole("sdz", {}, 0, "/volumeUSB12/usbshare");
        Whole("sdv", {}, 0, "/volumeSATA1/satashare");
    }
    void TearDown() override
    {
        ntfs_.reset();
        mounts_.clear();
        TLIBCFileLockCloseAll();
    }
    Disk &Add(const std::string &name, const std::vector<usbtest::Part> &parts)
    {
        uint64_t end = 16 * kMiB;
        for (const auto &p : parts)
            end = std::max(end, (p.start + p.sectors) * 512);
        disks_.push_back(std::make_unique<Disk>(name, end, parts));
        return *disks_.back();
    }
    const Disk &Find(const std::string &name) const
    {
        for (const auto &d : disks_)
            if (d->name() == name)
                return *d;
        throw std::runtime_error("no disk " + name);
    }
    void Mount(const Disk &d, int partNo, const std::string &dir, unsigned long flags = 0)
    {
        mounts_.push_back(std::make_unique<fstest::Mount>(d.Dev(partNo), dir, "ext4", flags));
    }
    // A disk with an ext4 file system on partNo (0 the whole disk) mounted at dir.
    void Whole(const std::string &name, const std::vector<usbtest::Part> &parts, int partNo, const std::string &dir)
    {
        Disk &d = Add(name, parts);
        d.Format(partNo, "ext4");
        Mount(d, partNo, dir);
    }

    std::vector<std::unique_ptr<Disk>> disks_;
    std::vector<std::unique_ptr<fstest::Mount>> mounts_;
    std::unique_ptr<usbtest::NtfsMount> ntfs_;
};

struct Entry {
    int partNo;
    const char *share, *sharePath, *label, *fs, *mount;
};

struct Expected {
    const char *dev;
    int isUSB;
    // TARVDiskUSBDevGetVolInfo (USB disks only)
    const char *share, *label, *fs, *mount;
    int status;
    // TARVVolumePartsInfoGetByDev
    const char *partsLabel;
    int partsStatus, backup;
    const char *partsFs;
    std::vector<Entry> entries;
};

// What both readers give for the disk of c, whose size is diskBytes.
void ExpectVolumes(const Expected &c, uint64_t diskBytes)
{
    if (c.isUSB) {
        DISK_VOL_INFO info{};
        ASSERT_EQ(TARVDiskUSBDevGetVolInfo(c.dev, &info), 0);
        EXPECT_STREQ(info.szShareName, c.share);
        EXPECT_STREQ(info.szLabel, c.label);
        EXPECT_STREQ(info.szFsName, c.fs);
        EXPECT_STREQ(info.szMountPath, c.mount);
        EXPECT_EQ(info.status, c.status);
    }
    auto parts = std::make_unique<VOLUME_PARTS_INFO>();
    ASSERT_EQ(TARVVolumePartsInfoGetByDev(c.dev, parts.get(), c.isUSB), 0);
    EXPECT_STREQ(parts->szLabel, c.partsLabel);
    EXPECT_EQ(parts->status, c.partsStatus);
    EXPECT_EQ(parts->blBackup, c.backup);
    EXPECT_STREQ(parts->szFsName, c.partsFs);
    EXPECT_EQ(parts->ullDiskSize, diskBytes / kMiB);
    ASSERT_EQ(parts->nPart, static_cast<int>(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
        const Entry &e = c.entries[i];
        const VOLUME_PART_INFO &p = parts->partitions[i];
        EXPECT_EQ(p.partNo, e.partNo);
        EXPECT_EQ(p.mounted, 1);
        EXPECT_EQ(parts->pszShareName[i], p.info.szShareName);
        EXPECT_STREQ(p.info.szShareName, e.share);
        EXPECT_STREQ(p.info.szSharePath, e.sharePath);
        EXPECT_STREQ(p.info.szLabel, e.label);
        EXPECT_STREQ(p.info.szFsName, e.fs);
        EXPECT_STREQ(p.info.szMountPath, e.mount);
        EXPECT_EQ(p.info.status, 0);
        const struct statfs st = fstest::StatFs(e.mount);
        EXPECT_EQ(p.info.ullTotal, CeilMiB(uint64_t(st.f_bsize) * st.f_blocks));
        EXPECT_EQ(p.info.ullUsed, p.info.ullTotal - CeilMiB(uint64_t(st.f_bsize) * st.f_bavail));
    }
}

TEST_F(ExtVolume, EachDiskGetsItsOwnVolumes)
{
    const Expected cases[] = {
        {"sdq", 1, "usbshare1", "USB Disk 1", "ext4", "/volumeUSB1/usbshare", 0, "USB Disk 1", 0, 0, "",
         {{-1, "usbshare1", "/volumeUSB1/usbshare", "USB Disk 1", "ext4", "/volumeUSB1/usbshare"}}},
        {"sdr", 1, "usbshare2-12", "USB Disk 2", "ext4", "/volumeUSB2/usbshare2-1", 0, "USB Disk 2", 0, 0, "",
         {{1, "usbshare2-1", "/volumeUSB2/usbshare2-1", "USB Disk 2 Partition 1", "ext4", "/volumeUSB2/usbshare2-1"},
          {2, "usbshare2-2", "/volumeUSB2/usbshare2-2", "USB Disk 2 Partition 2", "ext4",
           "/volumeUSB2/usbshare2-2"}}},
        {"sds", 1, "usbshare3-13", "USB Disk 3", "ext4", "/volumeUSB3/usbshare3-1", 0, "SD Card 1", 0, 0, "",
         {{1, "sdshare1-1", "/volumeUSB3/usbshare3-1", "SD Card 1 Partition 1", "ext4", "/volumeUSB3/usbshare3-1"}}},
        {"sdt", 1, "usbshare44", "USB Disk 4", "ext4", "/volumeUSB4/usbshare4", 0, "SD Card 1", 0, 0, "",
         {{-1, "sdshare1", "/volumeUSB4/usbshare4", "SD Card 1", "ext4", "/volumeUSB4/usbshare4"}}},
        {"sdu", 1, "mapped", "USB Disk 5", "ntfs", "/volumeUSB5/usbshare5-1", 0, "USB Disk 5", 0, 0, "",
         {{1, "mapped", "/volumeUSB5/usbshare5-1/mapped", "USB Disk 5 Partition 1", "ntfs",
           "/volumeUSB5/usbshare5-1"}}},
        // Mounted outside the USB volumes only: not taken for its volume.
        {"sdw", 1, "", "USB Disk 6", "", "", 0, "USB Disk 6", 0, 0, "", {}},
        {"sdx", 1, "", "USB Disk 8", "", "", 0, "USB Disk 8", 0, 1, "ext4", {}},
        {"sdy", 1, "", "USB Crashed disk", "", "", 2, "USB Disk ", 0, 0, "", {}},
        {"sdz", 1, "usbshare12", "USB Disk 12", "ext4", "/volumeUSB12/usbshare", 0, "USB Disk 12", 0, 0, "",
         {{-1, "usbshare12", "/volumeUSB12/usbshare", "USB Disk 12", "ext4", "/volumeUSB12/usbshare"}}},
        {"sdv", 0, nullptr, nullptr, nullptr, nullptr, 0, "External SATA Disk1", 0, 0, "",
         {{-1, "satashare", "/volumeSATA1/satashare", "External SATA Disk1", "ext4", "/volumeSATA1/satashare"}}},
    };
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.dev);
        ExpectVolumes(c, Find(c.dev).size());
    }
    EXPECT_TRUE(tarvtest::SyslogContains("Dev:sdy cannot find PostfixNumber."));
}

// Mounts without a number after the class prefix ("/volumeSATA/satashare") are volumes as
// the numbered ones are; a share name made from that place gets no number there.
TEST_F(ExtVolume, VolumesWithoutANumberAfterTheClassPrefix)
{
    tarvtest::WriteFile("/tmp/esataguidtab", "sdv=GV\nsdm=GM\nsdn=GN\n");
    tarvtest::WriteFile("/usr/tarv/etc/esatano_guid.map", "1=GV\n2=GM\n3=GN\n");
    tarvtest::WriteFile("/tmp/usbguidtab", "sdo=GO\nsdx=GX\n");
    tarvtest::WriteFile("/usr/tarv/etc/usbno_guid.map", "8=GX\n9=GO\n");
    disktest::SysBlock({"sdm", "sdn", "sdo", "sdx"});
    const usbtest::Part p1{0x83, 2048, 16 * kMiB / 512}, p2{0x83, 2048 + 16 * kMiB / 512, 16 * kMiB / 512};
    Whole("sdm", {}, 0, "/volumeSATA/satashare");
    Disk &n = Add("sdn", {p1, p2});
    n.Format(1, "ext4");
    n.Format(2, "ext4");
    Mount(n, 1, "/volumeSATA/satashare3-1");
    Mount(n, 2, "/volumeSATA/data");
    Whole("sdo", {}, 0, "/volumeUSB/usbshare");

    const Expected cases[] = {
        {"sdm", 0, nullptr, nullptr, nullptr, nullptr, 0, "External SATA Disk2", 0, 0, "",
         {{-1, "satashare", "/volumeSATA/satashare", "External SATA Disk2", "ext4", "/volumeSATA/satashare"}}},
        {"sdn", 0, nullptr, nullptr, nullptr, nullptr, 0, "External SATA Disk3", 0, 0, "",
         {{1, "satashare3-1", "/volumeSATA/satashare3-1", "External SATA Disk3 Partition 1", "ext4",
           "/volumeSATA/satashare3-1"},
          {2, "satashare", "/volumeSATA/data/satashare", "External SATA Disk3 Partition 2", "ext4",
           "/volumeSATA/data"}}},
        // The disk number of the label is what the mount path gives after its prefix.
        {"sdo", 1, "usbshare", "USB Disk 0", "ext4", "/volumeUSB/usbshare", 0, "USB Disk 9", 0, 0, "",
         {{-1, "usbshare9", "/volumeUSB/usbshare", "USB Disk 9", "ext4", "/volumeUSB/usbshare"}}},
    };
    for (const Expected &c : cases) {
        SCOPED_TRACE(c.dev);
        ExpectVolumes(c, Find(c.dev).size());
    }

    // A backup word in such a mount path names the share; the partition list adds the disk
    // number where the word ends the path.
    Mount(Find("sdx"), 1, "/volumeUSB/usbbackup");
    auto parts = std::make_unique<VOLUME_PARTS_INFO>();
    DISK_VOL_INFO info{};
    ASSERT_EQ(TARVDiskUSBDevGetVolInfo("sdx", &info), 0);
    EXPECT_STREQ(info.szShareName, "usbbackup");
    ASSERT_EQ(TARVVolumePartsInfoGetByDev("sdx", parts.get(), 1), 0);
    ASSERT_EQ(parts->nPart, 1);
    EXPECT_STREQ(parts->partitions[0].info.szShareName, "usbbackup8");
}

TEST_F(ExtVolume, BackupDiskAndUnusableDisk)
{
    // The backup disk mounted at a path without a share word: its share is "usbbackup".
    Mount(Find("sdx"), 1, "/volumeUSB8");
    DISK_VOL_INFO info{};
    ASSERT_EQ(TARVDiskUSBDevGetVolInfo("sdx", &info), 0);
    EXPECT_STREQ(info.szShareName, "usbbackup");
    EXPECT_STREQ(info.szSharePath, "/volumeUSB8/usbbackup");
    auto parts = std::make_unique<VOLUME_PARTS_INFO>();
    ASSERT_EQ(TARVVolumePartsInfoGetByDev("sdx", parts.get(), 1), 0);
    ASSERT_EQ(parts->nPart, 1);
    EXPECT_EQ(parts->blBackup, 1);
    EXPECT_STREQ(parts->partitions[0].info.szShareName, "usbbackup");
    EXPECT_STREQ(parts->partitions[0].info.szLabel, "USB Disk 8 Partition 1");

    // A disk whose device is gone while its mount stays.
    unlink("/dev/sdqa");
    ASSERT_EQ(TARVDiskUSBDevGetVolInfo("sdqa", &info), 0);
    EXPECT_EQ(info.status, DISK_VOL_STATUS_UNUSABLE);

    EXPECT_EQ(TARVDiskUSBDevGetVolInfo(nullptr, &info), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVVolumePartsInfoGetByDev("sdq", nullptr, 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

}  // namespace
