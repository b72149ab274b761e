/*
 * Checks what is reported about an eSATA disk: its mount, the share at that path, sizes in MiB,
 * label and status. The fixture surrounds the disk with near matches, a second disk and a second
 * share whose names or paths begin the same, so that a comparison by prefix would pick the wrong
 * one. Each test mounts sdv itself or leaves it unmounted. A last test covers the device table on
 * its own.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statfs.h>

#include <memory>
#include <string>

#include "../disk/disk_fixture.h"
#include "../fs/fs_fixture.h"
#include "../../accounts/share/share_fixture.h"
#include "../usb/usb_fixture.h"
#include "tarv/error.h"
#include "volume/share_hooks.h"
#include "tarv/lock.h"
#include "tarv/sata.h"
#include "tarv/usb.h"
#include "tarv_test.h"

namespace {

// Rounds up to whole MiB: 0 stays 0, 1 byte gives 1 and 1 MiB plus 1 byte gives 2.
uint64_t CeilMiB(uint64_t bytes) { return (bytes + fstest::kMiB - 1) / fstest::kMiB; }

// The eSATA disk sdv mounted whole at "/volumeSATA1/satashare"; the disk sdva (whose name
// begins with sdv's) mounted before it.
class SataVolInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path of "archive" begins with the mount path of sdv and comes first in the file, so
        // only a comparison of the whole path finds "satashare".
        shares::Write("[global]\n\tworkgroup=WG\n"
                      "[archive]\n\tpath=/volumeSATA1/satashare1-2\n"
                      "[satashare]\n\tpath=/volumeSATA1/satashare\n"
                      "[other]\n\tpath=/volumeSATA9/satashare\n",
                      usbtest::kDefaults);
        other_ = std::make_unique<tarvtest::LoopDevice>(16 * fstest::kMiB, "/dev/sdva");
        other_->Format("ext4");
        otherMount_ = std::make_unique<fstest::Mount>("/dev/sdva", "/volumeSATA9/satashare", "ext4");
        // Formatted but not mounted, which leaves both the mount and its flags to the test.
        disk_ = std::make_unique<usbtest::Disk>("sdv", 24 * fstest::kMiB);
        disk_->Format(0, "ext4");
    }
    void TearDown() override { TLIBCFileLockCloseAll(); }
    // Destroyed in reverse order, so the mount of sdva is gone before its loop device.
    std::unique_ptr<tarvtest::LoopDevice> other_;
    std::unique_ptr<fstest::Mount> otherMount_;
    std::unique_ptr<usbtest::Disk> disk_;
};

TEST_F(SataVolInfo, TheDisksOwnMountAndTheShareAtItsPath)
{
    // A local object: it unmounts at the end of the test body, before the fixture gives up the
    // disk.
    fstest::Mount m("/dev/sdv", "/volumeSATA1/satashare", "ext4", MS_RDONLY);
    DISK_VOL_INFO info{};
    ASSERT_EQ(TARVSATAGetVolInfo("sdv", &info), 0);
    EXPECT_STREQ(info.szMountPath, "/volumeSATA1/satashare");
    EXPECT_STREQ(info.szShareName, "satashare");
    EXPECT_STREQ(info.szSharePath, "/volumeSATA1/satashare");
    EXPECT_STREQ(info.szFsName, "ext4");
    EXPECT_STREQ(info.szLabel, "External SATA Disk");
    EXPECT_EQ(info.status, DISK_VOL_STATUS_NORMAL);
    const struct statfs st = fstest::StatFs("/volumeSATA1/satashare");
    const uint64_t total = CeilMiB(uint64_t(st.f_bsize) * st.f_blocks);
    EXPECT_EQ(info.ullTotal, total);
    // Total and free space are rounded up separately and then subtracted. With 20.5 MiB in total
    // and 18.4 free this gives 21 - 19 = 2, where rounding the difference of 2.1 would give 3.
    EXPECT_EQ(info.ullUsed, total - CeilMiB(uint64_t(st.f_bsize) * st.f_bavail));
}

TEST_F(SataVolInfo, NotMountedAndMissingDisks)
{
    DISK_VOL_INFO info{};
    ASSERT_EQ(TARVSATAGetVolInfo("sdv", &info), 0);
    EXPECT_STREQ(info.szMountPath, "");
    EXPECT_STREQ(info.szShareName, "");
    EXPECT_EQ(info.ullTotal, 0u);
    EXPECT_EQ(info.status, DISK_VOL_STATUS_NORMAL);

    // No disk sdw was set up. The call still succeeds and reports this through the status, so a
    // caller must look at both; -1 is kept here for the null name.
    ASSERT_EQ(TARVSATAGetVolInfo("sdw", &info), 0);
    EXPECT_EQ(info.status, DISK_VOL_STATUS_UNUSABLE);
    EXPECT_STREQ(info.szLabel, "External SATA Disk");

    EXPECT_EQ(TARVSATAGetVolInfo(nullptr, &info), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// The share names come from the share module above volume, through the table it registers.
TEST_F(SataVolInfo, TheShareComesThroughTheShareModulesHooks)
{
    ASSERT_NE(tarv::volume::GetShareHooks(), nullptr);
    fstest::Mount m("/dev/sdv", "/volumeSATA1/satashare", "ext4", MS_RDONLY);
    DISK_VOL_INFO info{};
    {
        // The hooks are missing just for this block. The mount path is still filled in without
        // them, while the share name stays empty and the log names the hook that was wanted.
        tarvtest::HooksRemoved<tarv::volume::ShareHooks> noShare(tarv::volume::GetShareHooks,
                                                               tarv::volume::SetShareHooks);
        ASSERT_EQ(TARVSATAGetVolInfo("sdv", &info), 0);
    }
    EXPECT_STREQ(info.szMountPath, "/volumeSATA1/satashare");
    EXPECT_STREQ(info.szShareName, "");
    EXPECT_TRUE(tarvtest::SyslogContains("No share hook registered for esataShareEnum"));
}

TEST(SataDevEnum, TellsWhetherTheTableNamesADevice)
{
    EXPECT_EQ(TARVSATADevEnum(), 0);
    // Neither line counts: the first has no "=" and the second has no name before it. One proper
    // name=value line is enough for the result 1.
    tarvtest::WriteFile(SATA_DEV_TAB, "a\n=x\n");
    EXPECT_EQ(TARVSATADevEnum(), 0);
    tarvtest::WriteFile(SATA_DEV_TAB, "a\nsdv=1\n");
    EXPECT_EQ(TARVSATADevEnum(), 1);
}

}  // namespace
