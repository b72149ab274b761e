/*
 * Checks how volume records are built and queried: the sorted list of internal volumes, the record
 * for a path, the writable answer, and the GUID and partition number behind an external mount. The
 * fixture prepares four internal volumes in different states, and the tests add USB and eSATA
 * mounts as they need them. Internal volumes come from the space map and are known even when not
 * mounted, while external ones are found through their mounts. That difference explains most of
 * the expected errors.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statfs.h>

#include <memory>
#include <string>
#include <vector>

#include "../fs/fs_fixture.h"
#include "../space/space_fixture.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/volume.h"
#include "tarv_test.h"

namespace {

using spacetest::AddArray;
using spacetest::RaidVolume;

// The port masks of the defaults with "sdq" and "sds" USB disks and "sdr" an eSATA disk.
const char kDefaults[] =
    "unique=\"tarvonix_test\"\n"
    "usbportcfg=\"0x51f00\"\n"
    "esataportcfg=\"0x20060\"\n"
    "internalportcfg=\"0x3f\"\n"
    "cacheportcfg=\"0x80\"\n";

// Internal volumes from the real enumeration: /volume1 ext4 read-write, /volume2 not
// mounted, /volume3 mounted on a crashed array, /volume4 under an SSD cache; listed in
// the map as 3, 1, 2, 4.
class MountVolInfo : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        disktest::WriteDefaults(kDefaults);
        AddArray("md11", 1, {"sda3", "sdb3"});
        AddArray("md12", 1, {"sdc3", "sdd3"});
        // The array behind the crashed volume: level 0 with sde3 as its single named member, where
        // the others are level 1 with two members each.
        AddArray("md13", 0, {"sde3"}, 2);
        AddArray("md14", 1, {"sda5", "sdb5"});
        // Out of numeric order on purpose: the full enumeration has to sort the records, and a
        // call for the first one alone shows the order of the map.
        spacetest::WriteMap(RaidVolume(13, 3) + RaidVolume(11, 1) + RaidVolume(12, 2) + RaidVolume(14, 4));
        // Volume 4 must report the FCACHE device of this line, /dev/mapper/cachedev4, in place of
        // /dev/md14.
        tarvtest::WriteFile(VSPACE_LAYER_FILE, "u-4=\"SPACE:/dev/md14,FCACHE:/dev/mapper/cachedev4,REFERENCE:/volume4\"\n");
        // A real ext4 filesystem, because the first test compares its type and its sizes with
        // statfs.
        volume1_ = std::make_unique<fstest::Volume>("ext4", "/volume1");
        volume3_ = fstest::Tmpfs("/volume3");
        // Just a folder. statfs on it would answer for the filesystem around it, so the zero sizes
        // expected of volume 2 have to come from knowing that nothing is mounted there.
        tarvtest::MakeDirs("/volume2");
    }
    // The external mounts are released while their loop devices still exist. Volumes 1 and 3 stay
    // mounted until the fixture object is destroyed, after this method.
    void TearDown() override
    {
        mounts_.clear();
        TARVVolInfoListFree(vols_);
        SpaceAppliance::TearDown();
    }
    // A USB or eSATA share mounted from a loop node of the platform's name.
    void External(const std::string &alias, const std::string &dir, unsigned long flags = 0)
    {
        disks_.push_back(std::make_unique<tarvtest::LoopDevice>(16 * fstest::kMiB, alias));
        disks_.back()->Format("ext4");
        mounts_.push_back(std::make_unique<fstest::Mount>(alias, dir, "ext4", flags));
    }
    // Enough for tests that need only a mount and its flags, with no disk behind it.
    void Tmpfs(const std::string &dir, unsigned long flags = 0) { mounts_.push_back(fstest::Tmpfs(dir, "8m", flags)); }

    std::unique_ptr<fstest::Volume> volume1_;
    std::unique_ptr<fstest::Mount> volume3_;
    std::vector<std::unique_ptr<tarvtest::LoopDevice>> disks_;
    std::vector<std::unique_ptr<fstest::Mount>> mounts_;
    TARVVOLINFOLIST *vols_ = nullptr;
};

TEST_F(MountVolInfo, InternalVolumesSortedWithTheirState)
{
    vols_ = TARVVolumeMountVolInfoEnum(0);
    // Pointers for access by index; the records still belong to vols_ and are freed in TearDown.
    std::vector<TARVVOLINFOLIST *> v;
    for (TARVVOLINFOLIST *r = vols_; r != nullptr; r = r->next)
        v.push_back(r);
    // An assertion, since the lines below index four records and must not run on a shorter list.
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i]->number, i + 1);
        EXPECT_EQ(v[i]->kind, VOLUME_KIND_INTERNAL);
        EXPECT_STREQ(v[i]->szMountPath, ("/volume" + std::to_string(i + 1)).c_str());
        EXPECT_EQ(v[i]->container, SPACE_CONTAINER_INTERNAL);
    }
    const struct statfs st = fstest::StatFs("/volume1");
    EXPECT_EQ(v[0]->mounted, 1);
    EXPECT_EQ(v[0]->writable, 1);
    EXPECT_EQ(v[0]->fsType, FS_TYPE_EXT4);
    // Free space counts f_bavail, the blocks open to ordinary users, not f_bfree, which also
    // includes the reserved ones. Both sizes are in bytes.
    EXPECT_EQ(v[0]->ullFree, static_cast<uint64_t>(st.f_bsize) * st.f_bavail);
    EXPECT_EQ(v[0]->ullTotal, static_cast<uint64_t>(st.f_bsize) * st.f_blocks);
    EXPECT_GT(v[0]->ullTotal, 0u);
    EXPECT_STREQ(v[0]->szDevPath, "/dev/md11");

    // A volume that is not mounted keeps its place in the list, with its sizes and flags at zero.
    EXPECT_EQ(v[1]->mounted, 0);
    EXPECT_EQ(v[1]->writable, 0);
    EXPECT_EQ(v[1]->ullFree, 0u);
    EXPECT_EQ(v[1]->ullTotal, 0u);
    EXPECT_EQ(v[1]->fsType, FS_TYPE_UNKNOWN);

    EXPECT_EQ(v[2]->mounted, 1);  // mounted, but its array has crashed
    EXPECT_EQ(v[2]->writable, 0);

    EXPECT_STREQ(v[3]->szDevPath, "/dev/mapper/cachedev4");

    // A second, separate list: it is freed at the end of the test, as vols_ still holds the first
    // one.
    TARVVOLINFOLIST *first = TARVVolumeMountVolInfoEnum(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_EQ(first->number, 3);  // the first space of the map
    TARVVolInfoListFree(first);
}

// An empty map and one that cannot be parsed look the same to the caller: a null list.
TEST_F(MountVolInfo, NoSpacesNoList)
{
    spacetest::WriteMap("");
    EXPECT_EQ(TARVVolumeMountVolInfoEnum(0), nullptr);
    tarvtest::WriteFile(SPACE_MAP_FILE, "not xml");
    EXPECT_EQ(TARVVolumeMountVolInfoEnum(0), nullptr);
}

TEST_F(MountVolInfo, ExternalVolumesByTheirMount)
{
    Tmpfs("/volumeUSB1/usbshare1-1", MS_RDONLY);
    TARVVOLINFOLIST rec{};
    TARVVOLINFOLIST sentinel{};
    rec.next = &sentinel;
    // The test never creates "dir" in this tmpfs, so the path need not exist; its leading part
    // picks the mount.
    ASSERT_EQ(TARVMountVolInfoGet("/volumeUSB1/usbshare1-1/dir", &rec), 0);
    EXPECT_STREQ(rec.szMountPath, "/volumeUSB1/usbshare1-1");
    EXPECT_EQ(rec.kind, VOLUME_KIND_USB);
    EXPECT_EQ(rec.number, 1);
    EXPECT_EQ(rec.container, VOLUME_CONTAINER_EXTERNAL);
    EXPECT_EQ(rec.mounted, 1);
    EXPECT_EQ(rec.writable, 0);
    EXPECT_EQ(rec.next, &sentinel);  // the link is the caller's
    // Unmounts the share, so that the next step sees only its own mount and a changed flag cannot
    // come from the old one.
    mounts_.clear();

    Tmpfs("/volumeUSB1/usbshare1-1");
    ASSERT_EQ(TARVMountVolInfoGet("/volumeUSB1/usbshare1-1/dir", &rec), 0);
    EXPECT_EQ(rec.writable, 1);
    mounts_.clear();

    // Only the port's mount: that record.
    Tmpfs("/volumeUSB1");
    // Made after the mount and therefore inside the tmpfs; folders made earlier would be hidden
    // beneath it.
    tarvtest::MakeDirs("/volumeUSB1/usbshare1-1/dir");
    ASSERT_EQ(TARVMountVolInfoGet("/volumeUSB1/usbshare1-1/dir", &rec), 0);
    EXPECT_STREQ(rec.szMountPath, "/volumeUSB1");
    EXPECT_STREQ(rec.szDevPath, "tmpfs");
    mounts_.clear();

    // Without a mount there is no external volume, even though the path has a valid form.
    EXPECT_EQ(TARVMountVolInfoGet("/volumeUSB1/usbshare1-1/dir", &rec), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_RUNNING);
    EXPECT_EQ(TARVMountVolInfoGet("/volumeUSB1/usbshare1-1", nullptr), -1);
}

TEST_F(MountVolInfo, InternalVolumesAndBadPaths)
{
    TARVVOLINFOLIST rec{};
    // Unlike an external volume, an internal one is found without being mounted; the record says
    // so with mounted 0.
    ASSERT_EQ(TARVMountVolInfoGet("/volume2/x", &rec), 0);
    EXPECT_EQ(rec.mounted, 0);
    EXPECT_EQ(rec.number, 2);
    EXPECT_STREQ(rec.szDevPath, "/dev/md12");
    // The record is optional here: a null pointer still gets the answer whether the volume exists.
    EXPECT_EQ(TARVMountVolInfoGet("/volume1/share", nullptr), 0);

    // A well-formed path to a volume that is not in the map gives NOT_RUNNING. The relative path,
    // the null path and the path on no volume below give BAD_PARAMETER.
    EXPECT_EQ(TARVMountVolInfoGet("/volume9/x", &rec), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_RUNNING);
    EXPECT_EQ(TARVMountVolInfoGet("volume1/x", &rec), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVMountVolInfoGet(nullptr, &rec), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVMountVolInfoGet("/tmp/x", &rec), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// The answer is 0 for a volume not mounted, mounted read-only or on a crashed array, and for a
// snapshot path even though /volume1 itself is writable.
TEST_F(MountVolInfo, Writable)
{
    Tmpfs("/volumeUSB1/usbshare1-1", MS_RDONLY);
    Tmpfs("/volumeUSB2/usbshare2-1");
    const struct {
        const char *path;
        int want;
        int err;  // 0: not checked
    } cases[] = {
        {"/volume1/share", 1, 0},
        {"/volume2", 0, 0},
        {"/volume3/share", 0, 0},
        {"/volume1.snap_3/x", 0, 0},
        {"/volumeUSB1/usbshare1-1/x", 0, 0},
        {"/volumeUSB2/usbshare2-1/x", 1, 0},
        {nullptr, 0, TLIB_ERR_BAD_PARAMETER},
        {"/tmp", 0, TLIB_ERR_BAD_PATH_FORM},
    };
    for (const auto &c : cases) {
        const char *name = c.path != nullptr ? c.path : "(null)";
        EXPECT_EQ(TARVVolumeIsWritable(c.path), c.want) << name;
        // A result of 0 can mean "not writable" or "bad path"; the error code tells them apart and
        // is compared just for the bad paths.
        if (c.err != 0) {
            EXPECT_EQ(TLIBCErrGet(), c.err) << name;
        }
    }
}

TEST_F(MountVolInfo, GuidAndPartitionOfExternalDisks)
{
    External("/dev/sdq2", "/volumeUSB1/usbshare1-2");
    External("/dev/sdr", "/volumeSATA1/satashare");
    External("/dev/sds1", "/volumeUSB3/usbshare3-1");
    // sds is left out on purpose, so that one disk passes the port mask but has no GUID.
    tarvtest::WriteFile(DISK_USB_GUID_TAB, "sdq=GUIDQ0001\nsdt=GUIDT\n");
    tarvtest::WriteFile(DISK_ESATA_GUID_TAB, "sdr=GUIDR0002\n");
    char guid[64] = "untouched";
    int part = -1;
    EXPECT_EQ(TARVFSExtDevGuidPartNumGet("/volumeUSB1/usbshare1-2/dir/f", guid, sizeof(guid), &part), 1);
    EXPECT_STREQ(guid, "GUIDQ0001");
    EXPECT_EQ(part, 2);

    // Reset so that the 0 expected for a disk mounted whole must have been written by the call.
    part = -1;
    EXPECT_EQ(TARVFSExtDevGuidPartNumGet("/volumeSATA1/satashare/x", guid, sizeof(guid), &part), 1);
    EXPECT_STREQ(guid, "GUIDR0002");
    EXPECT_EQ(part, 0);

    // "sds" is in the USB mask but missing from the table.
    EXPECT_EQ(TARVFSExtDevGuidPartNumGet("/volumeUSB3/usbshare3-1/x", guid, sizeof(guid), &part), -1);

    snprintf(guid, sizeof(guid), "untouched");
    // The three results side by side: 1 for an external disk with its GUID, 0 for an internal
    // volume with the buffer left alone, and -1 for a failure such as a share that is not mounted.
    EXPECT_EQ(TARVFSExtDevGuidPartNumGet("/volume1/x", guid, sizeof(guid), &part), 0);
    EXPECT_STREQ(guid, "untouched");
    EXPECT_EQ(TARVFSExtDevGuidPartNumGet("/volumeUSB9/usbshare9-1/x", guid, sizeof(guid), &part), -1);
    // A buffer size of 0 is refused first, even for a path that otherwise gives 0.
    EXPECT_EQ(TARVFSExtDevGuidPartNumGet("/volume1/x", guid, 0, &part), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

}  // namespace
