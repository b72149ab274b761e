#include <gtest/gtest.h>

#include <string>

#include "disk_fixture.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/error.h"

using namespace disktest;

namespace {

class DiskSwap : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteDefaults();
        eboxtest::MountScsiHostTree();
        tarvtest::WriteFile(TLIB_INFO_CONF, "hostname=\"nas\"\nswap_disks_note=\"keep\"\n");
        tarvtest::SyslogClear();
    }
    static std::string Conf() { return tarvtest::ReadFile(TLIB_INFO_CONF); }
};

TEST_F(DiskSwap, AddAndRemoveUntilTheListIsGone)
{
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdb"), 2);  // no list anywhere yet

    ASSERT_EQ(TARVDiskAssignToSwap("/dev/sdb", DISK_SWAP_ADD), 0);
    EXPECT_EQ(Conf(), "hostname=\"nas\"\nswap_disks_note=\"keep\"\nswap_disks=\"2\"\n");
    EXPECT_EQ(tarvtest::ReadFile("/tmp/swap_disks"), "2");
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdb3"), 1);
    EXPECT_EQ(TARVDiskIsAssignedToSwap("/dev/sdc"), 0);

    ASSERT_EQ(TARVDiskAssignToSwap("sdc3", DISK_SWAP_ADD), 0);
    ASSERT_EQ(TARVDiskAssignToSwap("sdb", DISK_SWAP_ADD), 0);  // already listed: same list
    ASSERT_EQ(TARVDiskAssignToSwap("sda", 7), 0);               // no such action: same list
    EXPECT_EQ(Conf(), "hostname=\"nas\"\nswap_disks_note=\"keep\"\nswap_disks=\"2 3\"\n");
    EXPECT_EQ(tarvtest::ReadFile("/tmp/swap_disks"), "2 3");
    EXPECT_EQ(TARVDiskIsAssignedToSwap("/dev/sdc1"), 1);
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sda"), 0);

    // Disks that are not internal are neither added nor reported.
    EXPECT_EQ(TARVDiskAssignToSwap("sdf", DISK_SWAP_ADD), -1);
    EXPECT_EQ(TARVDiskAssignToSwap("sdi", DISK_SWAP_ADD), -1);
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdf"), 0);
    EXPECT_EQ(Conf(), "hostname=\"nas\"\nswap_disks_note=\"keep\"\nswap_disks=\"2 3\"\n");

    ASSERT_EQ(TARVDiskAssignToSwap("sdb", DISK_SWAP_REMOVE), 0);
    ASSERT_EQ(TARVDiskAssignToSwap("sdd", DISK_SWAP_REMOVE), 0);  // not listed: same list
    EXPECT_EQ(Conf(), "hostname=\"nas\"\nswap_disks_note=\"keep\"\nswap_disks=\"3\"\n");
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdb"), 0);

    // The last one goes: the key goes, and the copy in /tmp with it, so that the removed
    // disk is not reported from a stale copy.
    ASSERT_EQ(TARVDiskAssignToSwap("/dev/sdc", DISK_SWAP_REMOVE), 0);
    EXPECT_EQ(Conf(), "hostname=\"nas\"\nswap_disks_note=\"keep\"\n");
    EXPECT_FALSE(tarvtest::Exists("/tmp/swap_disks"));
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdc"), 2);
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdb"), 2);

    // And it can start again.
    ASSERT_EQ(TARVDiskAssignToSwap("sdd", DISK_SWAP_ADD), 0);
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdd"), 1);
}

TEST_F(DiskSwap, ReadersTakeTheCopyFirstAndTheFileOncePerProcess)
{
    tarvtest::WriteFile(TLIB_INFO_CONF, "swap_disks=\"1  4\"\n");
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sda"), 1);
    EXPECT_EQ(tarvtest::ReadFile("/tmp/swap_disks"), "1  4");
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdd"), 1);
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdb"), 0);

    // The copy wins over the file.
    tarvtest::WriteFile("/tmp/swap_disks", "2\n");
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sda"), 0);
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdb"), 1);

    // Without the copy the file is not read a second time.
    tarvtest::RemoveAll("/tmp/swap_disks");
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sda"), 2);

    // Writers rebuild the list without its empty fields.
    ASSERT_EQ(TARVDiskAssignToSwap("sdb", DISK_SWAP_ADD), 0);
    EXPECT_EQ(Conf(), "swap_disks=\"1 4 2\"\n");
}

TEST_F(DiskSwap, Failures)
{
    tarvtest::RemoveAll(TLIB_INFO_CONF);
    EXPECT_EQ(TARVDiskAssignToSwap("sdb", DISK_SWAP_ADD), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Error happened when trying to get key swap_disks from /etc/tarvinfo.conf"));
    EXPECT_EQ(TARVDiskIsAssignedToSwap("sdb"), -1);
    EXPECT_FALSE(tarvtest::Exists("/tmp/swap_disks"));

    tarvtest::SyslogClear();
    EXPECT_EQ(TARVDiskAssignToSwap("md0", DISK_SWAP_ADD), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to parse disk md0 topology"));
    EXPECT_EQ(TARVDiskIsAssignedToSwap("md0"), -1);
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVDiskAssignToSwap(nullptr, DISK_SWAP_ADD), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVDiskIsAssignedToSwap(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// The fixed device paths follow the model's RAID support, asked through the defaults'
// key reader.
TEST(DiskFixedPaths, RaidModels)
{
    tarvtest::InstallStandIn("/bin/get_key_value", "yes\n");
    char path[16];
    ASSERT_EQ(TARVDiskSysDevicePathGet(path, sizeof(path)), 0);
    EXPECT_STREQ(path, "/dev/md0");
    ASSERT_EQ(TARVDiskFirstDataDevicePathGet(path, sizeof(path)), 0);
    EXPECT_STREQ(path, "/dev/md2");
    EXPECT_EQ(TARVDiskSysDevicePathGet(path, 8), -1);  // no room for the NUL
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
}

TEST(DiskFixedPaths, ModelsWithoutRaid)
{
    tarvtest::InstallStandIn("/bin/get_key_value", "no\n");
    tarvtest::SyslogClear();
    char path[16];
    ASSERT_EQ(TARVDiskSysDevicePathGet(path, sizeof(path)), 0);
    EXPECT_STREQ(path, "/dev/sda1");
    ASSERT_EQ(TARVDiskFirstDataDevicePathGet(path, sizeof(path)), 0);
    EXPECT_STREQ(path, "/dev/sda3");
    EXPECT_EQ(TARVDiskSysDevicePathGet(nullptr, 16), -1);
    EXPECT_EQ(TARVDiskFirstDataDevicePathGet(path, 0), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("out put szDevPath can not be NULL and path length can't be zero"));
}

}  // namespace
