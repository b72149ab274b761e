/*
 * Exercises TARVMountVolAllEnum on a made-up appliance whose volumes are tmpfs mounts and whose
 * external disks are small formatted test disks. SetUp writes the tables that tie a disk name to a
 * port, a GUID and a number, then mounts each disk at the matching path. A test changes one part
 * of that state, calls List with a kind mask and compares the copied records in order. List also
 * keeps the raw result in list_, so fields outside Rec can be checked until the next call frees
 * it.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "../fs/fs_fixture.h"
#include "../../accounts/share/share_fixture.h"
#include "../space/space_fixture.h"
#include "../usb/usb_fixture.h"
#include "tarv/lock.h"
#include "tarv/usb.h"
#include "tarv/volume.h"
#include "tarv_test.h"

namespace {

using usbtest::Disk;
using usbtest::kMiB;

// One entry of the space map. Volume(11, 1) gives a raid1 entry with the id "u11" on /dev/md11,
// mounted at /volume1; SetUp joins two such strings into one map.
std::string Volume(int md, int number)
{
    const std::string dev = "/dev/md" + std::to_string(md);
    return spacetest::MapSpace(dev, "/volume" + std::to_string(number),
                               spacetest::MapRaid(dev, "u" + std::to_string(md), "raid1"));
}

// The fields of a list record that the tests compare. The strings are copies, so a Rec stays valid
// after the list it came from is freed, and the defaulted comparison lets whole vectors be
// compared, order included.
struct Rec {
    std::string mount;
    int kind, number, writable;
    std::string dev;
    bool operator==(const Rec &o) const = default;
};
// gtest prints a Rec through this operator when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Rec &r)
{
    return os << "{" << r.mount << " kind " << r.kind << " no " << r.number << " w " << r.writable << " dev " << r.dev
              << "}";
}

// Internal volumes 1 and 3; the USB disk sdq with partitions 1 (read-write) and 2
// (read-only) mounted; the USB backup disk sdr, mounted; the USB disk sds mounted but
// missing from the kernel's list; the eSATA disk sdw mounted whole.
class MountVolAllEnum : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        shares::Write("[global]\n\tworkgroup=WG\n", usbtest::kDefaults);
        spacetest::AddArray("md11", 1, {"sda3", "sdb3"});
        spacetest::AddArray("md13", 1, {"sdc3", "sdd3"});
        spacetest::WriteMap(Volume(11, 1) + Volume(13, 3));
        mounts_.push_back(fstest::Tmpfs("/volume1"));
        mounts_.push_back(fstest::Tmpfs("/volume3"));

        // procfs takes no new files, so a tmpfs is laid over /proc/bus before the USB tables are
        // written. TearDown detaches it again.
        ASSERT_EQ(mount("tmpfs", "/proc/bus", "tmpfs", 0, "size=1m"), 0);
        tarvtest::WriteFile(USB_KERNEL_DEV_LIST,
                            "T:  Bus=01 Lev=01 Prnt=01 Port=01 Cnt=01 Dev#=  3 Spd=480  MxCh= 0\n"
                            "P:  Vendor=abcd ProdID=1234 Rev= 1.00\n"
                            "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
                            "T:  Bus=01 Lev=01 Prnt=01 Port=02 Cnt=02 Dev#=  4 Spd=480  MxCh= 0\n"
                            "P:  Vendor=abcd ProdID=1235 Rev= 1.00\n"
                            "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n");
        // The list above holds bus 1 with devices 3 and 4, which are the nodes of sdq and sdr. Bus
        // 5 device 9 is not in it, and this is what makes sds the disk the kernel does not know.
        tarvtest::WriteFile(USB_DEV_TAB, "sdq=/proc/bus/usb/1/3\nsdr=/proc/bus/usb/1/4\nsds=/proc/bus/usb/5/9\n");
        // This table and the next one join on the GUID: sdq has GQ and GQ has number 1, so sdq
        // belongs at /volumeUSB1. In the same way sdr gets 2 and sds gets 3.
        tarvtest::WriteFile("/tmp/usbguidtab", "sdq=GQ\nsdr=GR\nsds=GS\n");
        tarvtest::WriteFile("/usr/tarv/etc/usbno_guid.map", "1=GQ\n2=GR\n3=GS\n");
        tarvtest::WriteFile(VOLUME_USB_DISK_APPLYING, "sdq=done\nsdw=done\n");

        // 16 MiB are 32768 sectors, so p2 starts at sector 34816, right behind p1, and ends at
        // 67584. Add therefore makes sdq 33 MiB large.
        const usbtest::Part p1{0x83, 2048, 16 * kMiB / 512}, p2{0x83, 2048 + 16 * kMiB / 512, 16 * kMiB / 512};
        Disk &q = Add("sdq", {p1, p2});
        q.Format(1, "ext4");
        q.Format(2, "ext4");
        Mount(q.Dev(1), "/volumeUSB1/usbshare1-1");
        Mount(q.Dev(2), "/volumeUSB1/usbshare1-2", MS_RDONLY);
        Disk &r = Add("sdr", {usbtest::BackupPart(0x83, 16 * kMiB / 512)});
        r.Format(1, "ext4");
        r.WriteMarker();
        Mount(r.Dev(1), "/volumeUSB2/usbshare2-1");
        // No partitions: index 0 formats the disk as a whole, and Dev() without a number is the
        // node to mount.
        Disk &s = Add("sds", {});
        s.Format(0, "ext4");
        Mount(s.Dev(), "/volumeUSB3/usbshare");

        tarvtest::WriteFile(SATA_DEV_TAB, "sdw\n");
        tarvtest::WriteFile("/tmp/esataguidtab", "sdw=GW\n");
        tarvtest::WriteFile("/usr/tarv/etc/esatano_guid.map", "1=GW\n");
        // The eSATA pass depends on this folder: the last test removes it and sdw is no longer
        // listed, although it stays mounted.
        tarvtest::MakeDirs("/sys/block/sdw");
        Disk &w = Add("sdw", {});
        w.Format(0, "ext4");
        Mount(w.Dev(), "/volumeSATA1/satashare");
    }
    // The list and the mounts go first, while the disks below them still exist; disks_ is
    // destroyed later, with the fixture object. The base class cleans up last.
    void TearDown() override
    {
        TARVVolInfoListFree(list_);
        mounts_.clear();
        umount2("/proc/bus", MNT_DETACH);
        // The sysfs folders of the disks a test added: "/sys/block" lasts the process.
        for (const auto &disk : disks_)
            tarvtest::RemoveAll("/sys/block/" + disk->name());
        TLIBCFileLockCloseAll();
        SpaceAppliance::TearDown();
    }
    // Makes a disk of at least 16 MiB, enlarged to the end of its last partition. The reference
    // stays valid when later disks are added, because the vector holds pointers and not the disks
    // themselves.
    Disk &Add(const std::string &name, const std::vector<usbtest::Part> &parts)
    {
        uint64_t end = 16 * kMiB;
        for (const auto &p : parts)
            end = std::max(end, (p.start + p.sectors) * 512);
        disks_.push_back(std::make_unique<Disk>(name, end, parts));
        return *disks_.back();
    }
    void Mount(const std::string &dev, const std::string &dir, unsigned long flags = 0)
    {
        mounts_.push_back(std::make_unique<fstest::Mount>(dev, dir, "ext4", flags));
    }
    // Frees the list of the call before, so a pointer into list_ must not be kept across two
    // calls.
    std::vector<Rec> List(int onlyFirst, int mask)
    {
        TARVVolInfoListFree(list_);
        list_ = TARVMountVolAllEnum(onlyFirst, mask);
        std::vector<Rec> out;
        for (const TARVVOLINFOLIST *v = list_; v != nullptr; v = v->next)
            out.push_back({v->szMountPath, v->kind, v->number, v->writable, v->szDevPath});
        return out;
    }
    // The writable flag of sdq's first partition.
    int UsbWritable()
    {
        for (const Rec &r : List(0, VOLUME_KIND_USB))
            if (r.mount == "/volumeUSB1/usbshare1-1")
                return r.writable;
        // Neither 0 nor 1, so a partition missing from the list fails the comparison instead of
        // passing as read-only.
        return -1;
    }

    std::vector<std::unique_ptr<Disk>> disks_;
    // Declared after disks_ and so destroyed before it: a mount never outlives its disk, even when
    // TearDown did not clear the vector.
    std::vector<std::unique_ptr<fstest::Mount>> mounts_;
    TARVVOLINFOLIST *list_ = nullptr;
};

// External records carry the bare name of the disk, the same for both partitions of sdq, while
// internal ones carry the full device path.
const Rec kSata{"/volumeSATA1/satashare", VOLUME_KIND_SATA, 1, 1, "sdw"};
const Rec kUsb2{"/volumeUSB1/usbshare1-2", VOLUME_KIND_USB, 1, 0, "sdq"};
const Rec kUsb1{"/volumeUSB1/usbshare1-1", VOLUME_KIND_USB, 1, 1, "sdq"};
const Rec kVol1{"/volume1", VOLUME_KIND_INTERNAL, 1, 1, "/dev/md11"};
const Rec kVol3{"/volume3", VOLUME_KIND_INTERNAL, 3, 1, "/dev/md13"};

TEST_F(MountVolAllEnum, PassesInTheirOrderAndTheKindMask)
{
    // The backup disk sdr and the unknown sds are mounted but must not appear. External records
    // stand in front, partition 2 before 1, yet a call for the first record alone gives /volume1
    // below; both results fit a search that starts with the internal volumes and puts later
    // external finds at the head.
    EXPECT_EQ(List(0, VOLUME_KIND_INTERNAL | VOLUME_KIND_USB | VOLUME_KIND_SATA),
              (std::vector<Rec>{kSata, kUsb2, kUsb1, kVol1, kVol3}));
    // Only the query of one path gives an external volume the container 8.
    for (const TARVVOLINFOLIST *v = list_; v != nullptr; v = v->next) {
        if (v->kind == VOLUME_KIND_USB || v->kind == VOLUME_KIND_SATA) {
            EXPECT_EQ(v->container, 0) << v->szMountPath;
        }
    }
    // The second record of the full list, the read-only partition of sdq. It has to be looked at
    // before the next List call frees it.
    const TARVVOLINFOLIST *usb = list_->next;
    EXPECT_EQ(usb->fsType, FS_TYPE_EXT4);
    EXPECT_EQ(usb->mounted, 1);
    EXPECT_EQ(usb->ullTotal % kMiB, 0u);
    EXPECT_GT(usb->ullTotal, usb->ullFree);

    EXPECT_EQ(List(1, VOLUME_KIND_INTERNAL | VOLUME_KIND_USB | VOLUME_KIND_SATA), (std::vector<Rec>{kVol1}));
    // An empty mask selects the internal volumes, not nothing.
    EXPECT_EQ(List(0, 0), (std::vector<Rec>{kVol1, kVol3}));
    EXPECT_EQ(List(0, VOLUME_KIND_USB), (std::vector<Rec>{kUsb2, kUsb1}));
    EXPECT_EQ(List(1, VOLUME_KIND_USB), (std::vector<Rec>{kUsb1}));
    EXPECT_EQ(List(1, VOLUME_KIND_SATA), (std::vector<Rec>{kSata}));

    spacetest::WriteMap("");
    EXPECT_EQ(List(0, VOLUME_KIND_INTERNAL), std::vector<Rec>{});
    EXPECT_EQ(list_, nullptr);
}

// The partition stays mounted read-write throughout, so only the state file changes the flag.
// "done" gives 1, and so does a file without a line for sdq; a missing file, an unfinished or
// failed state and an unknown word give 0.
TEST_F(MountVolAllEnum, WritableByTheDiskState)
{
    struct Case {
        const char *file;  // nullptr: no file
        int writable;
    } cases[] = {
        {"sdq=formatting\n", 0}, {"sdq=fsck\n", 0}, {"sdq=fail\n", 0}, {"sdq=init\n", 0},
        {"sdq=done\n", 1},       {"sdw=done\n", 1}, {nullptr, 0},
        {"sdq=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "no file");
        if (c.file != nullptr)
            tarvtest::WriteFile(VOLUME_USB_DISK_APPLYING, c.file);
        else
            unlink(VOLUME_USB_DISK_APPLYING);
        EXPECT_EQ(UsbWritable(), c.writable);
    }
    // Checked once after the loop, so it tells that some case logged the message, not which one.
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get usb disk [sdq] status"));
}

TEST_F(MountVolAllEnum, AnEsataBackupDiskEndsThePass)
{
    tarvtest::MakeDirs("/sys/block/sdv");
    Disk &v = Add("sdv", {usbtest::BackupPart(0x83, 16 * kMiB / 512)});
    v.Format(1, "ext4");
    v.WriteMarker();
    // sdw is still mounted and would be listed on its own, as in the first test; the backup disk
    // empties the result for the whole kind.
    EXPECT_EQ(List(0, VOLUME_KIND_SATA), std::vector<Rec>{});
}

// An eSATA disk mounted outside "/volumeSATA" has no mounted partition of its class: the
// disk's own volume is listed, with number 0, no device path and container 0.
TEST_F(MountVolAllEnum, AnEsataDiskMountedElsewhereIsListedWhole)
{
    mounts_.pop_back();  // sdw's own mount
    // SetUp adds sdw last and mounts it last, so the back of each vector belongs to it. A disk
    // added to SetUp after sdw would break this test.
    Mount(disks_.back()->Dev(), "/mnt/esata");
    // The copies are not used here, since container and mounted are not part of Rec; the checks
    // read list_ itself.
    List(0, VOLUME_KIND_SATA);
    ASSERT_NE(list_, nullptr);
    EXPECT_EQ(list_->next, nullptr);
    EXPECT_EQ((Rec{list_->szMountPath, list_->kind, list_->number, list_->writable, list_->szDevPath}),
              (Rec{"/mnt/esata", VOLUME_KIND_SATA, 0, 1, ""}));
    EXPECT_EQ(list_->container, 0);
    EXPECT_EQ(list_->mounted, 1);
}

TEST_F(MountVolAllEnum, WithoutEsataPortNamesTheDiskHdcIsTried)
{
    // rmdir works only on an existing, empty folder, so the assertion also proves that SetUp made
    // it.
    ASSERT_EQ(rmdir("/sys/block/sdw"), 0);
    EXPECT_EQ(List(0, VOLUME_KIND_SATA), std::vector<Rec>{});
    Disk &h = Add("hdc", {});
    h.Format(0, "ext4");
    Mount(h.Dev(), "/volumeSATA2/satashare");
    // The test writes no GUID or number for hdc; the expected 2 agrees with the mount path
    // /volumeSATA2.
    EXPECT_EQ(List(0, VOLUME_KIND_SATA), (std::vector<Rec>{{"/volumeSATA2/satashare", VOLUME_KIND_SATA, 2, 1, "hdc"}}));
}

}  // namespace
