#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/raid/md_u.h>
#include <mtd/mtd-user.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tarv/platform.h"
#include "tarv_test.h"

namespace {

int FakeDiskIoctl(int, unsigned long, void *) { return 42; }

TEST(Platform, SetterKeepsDefaultsForEntriesLeftEmptyAndNullRestores)
{
    const TARV_PLATFORM *def = TARVPlatformDefaultGet();
    EXPECT_EQ(TARVPlatformGet()->diskIoctl, def->diskIoctl);

    TARV_PLATFORM mine{};
    mine.diskIoctl = FakeDiskIoctl;
    TARVPlatformSet(&mine);
    EXPECT_EQ(TARVPlatformGet()->diskIoctl, FakeDiskIoctl);
    EXPECT_EQ(TARVPlatformGet()->boardOpen, def->boardOpen);
    EXPECT_EQ(TARVPlatformGet()->boardIoctl, def->boardIoctl);
    EXPECT_EQ(TARVPlatformGet()->eboxGpioWrite, def->eboxGpioWrite);
    EXPECT_EQ(TARVPlatformGet()->eboxGpioRead, def->eboxGpioRead);
    EXPECT_EQ(TARVPlatformGet()->systemUname, def->systemUname);
    EXPECT_EQ(TARVPlatformGet()->mdOpen, def->mdOpen);
    EXPECT_EQ(TARVPlatformGet()->mdArrayInfo, def->mdArrayInfo);
    EXPECT_EQ(TARVPlatformGet()->mdSize, def->mdSize);
    EXPECT_EQ(TARVPlatformGet()->mdStatus, def->mdStatus);
    EXPECT_EQ(TARVPlatformGet()->mdSyncStatus, def->mdSyncStatus);
    EXPECT_EQ(TARVPlatformGet()->mdDeviceNumbers, def->mdDeviceNumbers);
    // The table was copied: changing the caller's copy changes nothing.
    mine.diskIoctl = nullptr;
    EXPECT_EQ(TARVPlatformGet()->diskIoctl, FakeDiskIoctl);

    TARVPlatformSet(nullptr);
    EXPECT_EQ(TARVPlatformGet()->diskIoctl, def->diskIoctl);
}

TEST(Platform, DefaultsCallTheKernel)
{
    const TARV_PLATFORM *p = TARVPlatformDefaultGet();
    errno = 0;
    EXPECT_EQ(p->boardOpen("/dev/tarvbios", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);

    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(p->diskIoctl(fd, 0x031F, nullptr), -1);  // not a disk
    EXPECT_EQ(errno, ENOTTY);
    close(fd);

    // The GPIO file takes one command per write and is never created.
    const std::string gpio = "/tmp/host7/tarv_pm_gpio";
    tarvtest::MakeDirs("/tmp/host7");
    EXPECT_EQ(p->eboxGpioWrite(gpio.c_str(), "0x180"), -1);
    EXPECT_FALSE(tarvtest::Exists(gpio));
    tarvtest::WriteFile(gpio, "gpio=0x00000012\n");
    ASSERT_EQ(p->eboxGpioWrite(gpio.c_str(), "0x180"), 0);
    EXPECT_EQ(tarvtest::ReadFile(gpio), "0x180");

    tarvtest::WriteFile(gpio, "gpio=0x00000012\n");
    char buf[8];
    EXPECT_EQ(p->eboxGpioRead(gpio.c_str(), buf, sizeof(buf)), 7);
    EXPECT_STREQ(buf, "gpio=0x");
    char whole[64];
    EXPECT_EQ(p->eboxGpioRead(gpio.c_str(), whole, sizeof(whole)), 16);
    EXPECT_STREQ(whole, "gpio=0x00000012\n");
    EXPECT_EQ(p->eboxGpioRead("/tmp/host8/tarv_pm_gpio", whole, sizeof(whole)), -1);

    struct utsname mine {}, kernel {};
    ASSERT_EQ(p->systemUname(&mine), 0);
    ASSERT_EQ(uname(&kernel), 0);
    EXPECT_STREQ(mine.release, kernel.release);
    EXPECT_STREQ(mine.machine, kernel.machine);
}

// A kernel without the md driver: a block device that is no array refuses the array
// requests (never ENODEV, which would read as an array that is not running), while the
// size and device numbers are the device's own.
TEST(Platform, MdDefaultsOnADeviceThatIsNoArray)
{
    const TARV_PLATFORM *p = TARVPlatformDefaultGet();
    errno = 0;
    EXPECT_EQ(p->mdOpen("/dev/md0"), -1);
    EXPECT_EQ(errno, ENOENT);

    tarvtest::LoopDevice disk(4 << 20, "/dev/md9");
    int fd = p->mdOpen("/dev/md9");
    ASSERT_GE(fd, 0);
    mdu_array_info_t info{};
    EXPECT_EQ(p->mdArrayInfo(fd, &info), -1);
    EXPECT_NE(errno, ENODEV);
    int status = 0;
    EXPECT_EQ(p->mdStatus(fd, &status), -1);
    unsigned long long sync[3] = {};
    EXPECT_EQ(p->mdSyncStatus(fd, sync), -1);
    unsigned long long bytes = 0;
    ASSERT_EQ(p->mdSize(fd, &bytes), 0);
    EXPECT_EQ(bytes, 4ull << 20);
    unsigned int major = 0, minor = 0;
    ASSERT_EQ(p->mdDeviceNumbers(fd, &major, &minor), 0);
    EXPECT_EQ(major, 7u);  // loop devices
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    close(fd);
}

// A kernel without flash devices: no "/dev/mtd0", and every flash request on a descriptor
// that is no flash device fails; none of them can pass for a done format or re-partition.
TEST(Platform, MtdDefaultsWithoutAFlashDevice)
{
    const TARV_PLATFORM *p = TARVPlatformDefaultGet();
    errno = 0;
    EXPECT_EQ(p->mtdOpen("/dev/mtd0", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);

    tarvtest::WriteFile("/tmp/not-flash", std::string(4096, 'x'));
    int fd = p->mtdOpen("/tmp/not-flash", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    unsigned int layout[16] = {};
    EXPECT_EQ(p->mtdLayoutGet(fd, layout), -1);
    EXPECT_EQ(p->mtdFormat(fd, 967), -1);
    const unsigned int units[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(p->mtdPartition(fd, units), -1);
    mtd_info_user info{};
    EXPECT_EQ(p->mtdInfoGet(fd, &info), -1);
    EXPECT_EQ(errno, ENOTTY);
    close(fd);
    EXPECT_EQ(tarvtest::ReadFile("/tmp/not-flash"), std::string(4096, 'x'));
}

// A stock kernel: prefixed attributes only, no fork beside a regular file, and statfs's
// own magic (tmpfs here).
TEST(Platform, NativeAttributeAndFileSystemDefaults)
{
    const TARV_PLATFORM *p = TARVPlatformDefaultGet();
    tarvtest::WriteFile("/tmp/attr", "x");
    ASSERT_EQ(p->xattrSet("/tmp/attr", "user.k", "v1", 2, 0), 0);
    char names[64];
    EXPECT_EQ(p->xattrList("/tmp/attr", names, sizeof names), 7);
    EXPECT_STREQ(names, "user.k");
    char value[8];
    EXPECT_EQ(p->xattrGet("/tmp/attr", "user.k", value, sizeof value), 2);
    errno = 0;
    EXPECT_EQ(p->xattrSet("/tmp/attr", "com.apple.FinderInfo", "v", 1, 0), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);

    struct stat st {};
    errno = 0;
    EXPECT_EQ(p->xattrForkStat("/tmp/attr/rsrc", &st), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(p->xattrForkOpen("/tmp/attr/rsrc", O_RDONLY, 0), -1);

    struct statfs fs {};
    ASSERT_EQ(p->fsStatfs("/tmp", &fs), 0);
    EXPECT_EQ(static_cast<unsigned long>(fs.f_type), 0x01021994UL);  // tmpfs
    EXPECT_EQ(TARVPlatformGet()->fsStatfs, p->fsStatfs);
}

}  // namespace
