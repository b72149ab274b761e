/*
 * Checks raw access to disks by device name: reading one sector, getting the size, telling a gone
 * disk from an error, and building the DISK_INFO record. Loop devices provide the block nodes, so
 * offsets and sizes are tested against real devices, while the model text and drive attributes
 * come from a fixture /sys/block and a fake ioctl. Setup writes the port masks and mounts the host
 * tree before it clears the log, since many checks search the log for messages. Several steps also
 * reset the library error code, so that the code they read comes from the call just made.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "../smartctl/fake_disk.h"
#include "disk_fixture.h"
#include "tarv/error.h"

using namespace disktest;

namespace {

constexpr uint64_t kMiB = 1ULL << 20;
constexpr uint64_t kGiB = 1ULL << 30;

// A device node whose driver is absent: opening it fails with ENXIO, as for a disk that
// was pulled.
void GoneDisk(const std::string &path)
{
    // mknod fails with EEXIST when the name is taken, so an earlier node has to go first.
    std::remove(path.c_str());
    ASSERT_EQ(mknod(path.c_str(), S_IFBLK | 0600, makedev(240, 0)), 0) << strerror(errno);
}

// Returns void because the ASSERT macros need it; a failed ASSERT leaves this helper, not the
// calling test.
void WriteAt(const std::string &dev, uint64_t offset, const std::string &text)
{
    int fd = open(dev.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << strerror(errno);
    // Comparing with the full text length makes a short write count as a failure too.
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(text.size()));
    fsync(fd);
    close(fd);
}

class DiskDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteDefaults();
        eboxtest::MountScsiHostTree();
        tarvtest::SyslogClear();
    }
    // RecordOfARealDisk registers a platform struct that is a local variable of the test, so the
    // registration must not outlast it.
    void TearDown() override { TARVPlatformSet(nullptr); }
};

// The byte offset is the sector number times 512, so sector 8388608 lies at 4294967296, the first
// offset that does not fit in 32 bits. Cut to 32 bits it would become 0, and the read would return
// "boot sector". The 5 GiB disk holds sectors 0 to 10485759.
TEST_F(DiskDevice, SectorsBelowAndAbove4GiBAreReadWhereTheyAre)
{
    tarvtest::LoopDevice disk(5 * kGiB, "/dev/sdb");
    const struct {
        unsigned long long sector;
        std::string text;
    } marks[] = {
        {0, "boot sector"},
        {16064, "at byte 8224768"},
        {8388607, "last sector below 4 GiB"},
        {8388608, "first sector at 4 GiB"},
        {9000001, "well above 4 GiB"},
        {10485759, "last sector of the disk"},
    };
    for (const auto &m : marks)
        WriteAt("/dev/sdb", m.sector * 512, m.text);
    // Reading starts after all marks are written, so a read that lands on another mark's sector
    // shows up as wrong text.
    for (const auto &m : marks) {
        for (const char *dev : {"sdb", "/dev/sdb"}) {
            char sector[512];
            // The filler makes the zero check below meaningful: a byte the read did not write
            // would still be 'x'.
            memset(sector, 'x', sizeof(sector));
            ASSERT_EQ(TARVReadOneSectorFromDev(dev, m.sector, sector), 0) << m.sector;
            EXPECT_EQ(std::string(sector, m.text.size()), m.text) << dev << " " << m.sector;
            EXPECT_EQ(sector[m.text.size()], 0) << m.sector;  // the rest of the sector as it is
        }
    }

    char sector[512];
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVReadOneSectorFromDev("sdb", 10485760, sector), -1);  // past the end
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_IO);
    EXPECT_TRUE(tarvtest::SyslogContains("TARVReadOneSectorFromDev("));
    EXPECT_TRUE(tarvtest::SyslogContains("): failed to read device [/dev/sdb]"));
    // Sector ~0 times 512 gives no valid file offset, so the failure is expected at the seek and
    // not at the read.
    EXPECT_EQ(TARVReadOneSectorFromDev("sdb", ~0ULL, sector), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("): failed to seek device [/dev/sdb]"));
    EXPECT_EQ(TARVReadOneSectorFromDev("nosuchdisk", 0, sector), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_TRUE(tarvtest::SyslogContains("): failed to open device [/dev/nosuchdisk] (errno = 2)"));
    EXPECT_EQ(TARVReadOneSectorFromDev(("/dev/" + std::string(130, 'a')).c_str(), 0, sector), -1);
    EXPECT_EQ(TARVReadOneSectorFromDev(nullptr, 0, sector), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVReadOneSectorFromDev("sdb", 0, nullptr), -1);
}

// TARVDiskSizeGet has three results: 1 with the size, 0 for a gone disk and -1 for an error.
// TARVDiskIsExist folds the last two into 0 and keeps -1 for a null path.
TEST_F(DiskDevice, SizeExistenceAndGoneDisks)
{
    tarvtest::LoopDevice disk(64 * kMiB + 4096, "/dev/sdb");
    unsigned long long sectors = 0;
    EXPECT_EQ(TARVDiskSizeGet("/dev/sdb", &sectors), 1);
    // 67112960 bytes make 131080 sectors; the 4096 bytes past 64 MiB are lost when the size is
    // given in whole MiB below.
    EXPECT_EQ(sectors, (64 * kMiB + 4096) / 512);
    unsigned long long mib = 7;
    EXPECT_EQ(TARVDiskUSBGetInfo("sdb", &mib), 0);
    EXPECT_EQ(mib, 64u);
    EXPECT_EQ(TARVDiskIsExist("/dev/sdb"), 1);

    GoneDisk("/dev/sdc");
    // The 5 must still be there afterwards: a gone disk leaves the output alone, whereas
    // TARVDiskUSBGetInfo sets its output to 0 when it fails.
    sectors = 5;
    EXPECT_EQ(TARVDiskSizeGet("/dev/sdc", &sectors), 0);
    EXPECT_EQ(sectors, 5u);
    EXPECT_EQ(TARVDiskIsExist("/dev/sdc"), 0);
    EXPECT_FALSE(tarvtest::SyslogContains("Failed to open /dev/sdc"));  // gone is not an error
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVDiskUSBGetInfo("sdc", &mib), -1);
    EXPECT_EQ(mib, 0u);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_IO);

    // A missing node or a file that is no block device is an error, not a gone disk.
    EXPECT_EQ(TARVDiskSizeGet("/dev/sdx", &sectors), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to open /dev/sdx, errno="));
    // A plain file opens without trouble and is found out only by the ioctl, hence the different
    // message.
    tarvtest::WriteFile("/tmp/plain", "not a disk");
    EXPECT_EQ(TARVDiskSizeGet("/tmp/plain", &sectors), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to ioctl /tmp/plain, errno="));
    EXPECT_EQ(TARVDiskIsExist("/tmp/plain"), 0);
    EXPECT_EQ(TARVDiskIsExist("/dev/sdx"), 0);
    EXPECT_EQ(TARVDiskIsExist(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVDiskSizeGet(nullptr, &sectors), -1);
    EXPECT_EQ(TARVDiskSizeGet("/dev/sdb", nullptr), -1);
    EXPECT_EQ(TARVDiskUSBGetInfo(nullptr, &mib), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(DiskDevice, RecordOfARealDisk)
{
    tarvtest::LoopDevice disk(96 * kMiB, "/dev/sdb");
    faketest::MountFixtureTree("/sys/block");
    faketest::SysBlockDisk("sdb", "running\n");
    tarvtest::WriteFile("/sys/block/sdb/device/model", "WDC WD30EFRX-68EUZN0\nsecond line\n");
    faketest::Disks()["/dev/sdb"].values = faketest::ValuesSector(faketest::TypicalAttrs());
    TARV_PLATFORM platform{};
    platform.diskIoctl = faketest::FakeDiskIoctl;
    TARVPlatformSet(&platform);

    char model[64];
    ASSERT_EQ(TARVDiskLnxDiskGetModel("/dev/sdb", model, sizeof(model)), 0);
    EXPECT_STREQ(model, "WDC WD30EFRX-68EUZN0");

    // The partition form has no node of its own here; the record describes the whole disk
    // /dev/sdb, and the 3 survives only in partNo. The caller owns each record and frees it.
    for (const char *path : {"/dev/sdb3", "sdb"}) {
        DISK_INFO *info = nullptr;
        ASSERT_EQ(TARVDiskInfoGet(path, &info), 1) << path;
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->szDevPath, "/dev/sdb");
        EXPECT_STREQ(info->szModel, "WDC WD30EFRX-68EUZN0");
        EXPECT_EQ(info->ullSize, 96 * kMiB);
        EXPECT_EQ(info->temperature, 38);
        EXPECT_EQ(info->location.position, 2);
        EXPECT_EQ(info->location.container, DISK_CONTAINER_INTERNAL);
        EXPECT_EQ(info->location.partNo, std::string(path) == "sdb" ? 0 : 3);
        TARVDiskInfoFree(info);
    }

    // Without a model file and a running state the record still comes, model empty and
    // temperature unknown.
    tarvtest::LoopDevice other(8 * kMiB, "/dev/sdc");
    DISK_INFO *info = nullptr;
    ASSERT_EQ(TARVDiskInfoGet("sdc1", &info), 1);
    EXPECT_STREQ(info->szModel, "");
    EXPECT_EQ(info->temperature, -1);
    EXPECT_EQ(info->ullSize, 8 * kMiB);
    TARVDiskInfoFree(info);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to open /sys/block/sdc/device/model"));
    TARVDiskInfoFree(nullptr);
}

TEST_F(DiskDevice, RecordFailures)
{
    // A marker that is never dereferenced; finding it unchanged shows that neither a gone disk nor
    // an error touches the caller's pointer.
    DISK_INFO *info = reinterpret_cast<DISK_INFO *>(0x1);
    GoneDisk("/dev/sdd");
    EXPECT_EQ(TARVDiskInfoGet("/dev/sdd2", &info), 0);
    EXPECT_EQ(info, reinterpret_cast<DISK_INFO *>(0x1));

    EXPECT_EQ(TARVDiskInfoGet("/dev/md2", &info), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to parse disk path /dev/md2"));
    EXPECT_EQ(TARVDiskInfoGet("sde", &info), -1);  // no such node
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to open /dev/sde, errno="));
    EXPECT_EQ(TARVDiskInfoGet(nullptr, &info), -1);
    EXPECT_EQ(TARVDiskInfoGet("sda", nullptr), -1);
    EXPECT_EQ(info, reinterpret_cast<DISK_INFO *>(0x1));

    char model[32];
    EXPECT_EQ(TARVDiskLnxDiskGetModel("/dev/sde", model, sizeof(model)), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to open /dev/sde. 2 (No such file or directory)"));
    EXPECT_EQ(TARVDiskLnxDiskGetModel("/dev/sde", model, 0), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters."));
}

}  // namespace
