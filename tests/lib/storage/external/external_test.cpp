#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tarv/error.h"
#include "tarv/external.h"
#include "tarv/platform.h"
#include "tarv_test.h"

namespace {

std::string g_openedPath;
int g_openedFlags = 0;

// Keeps the arguments in the globals for the test to check, and returns a real descriptor so that
// the test can close it like any other.
int FakeBoardOpen(const char *path, int flags)
{
    g_openedPath = path;
    g_openedFlags = flags;
    return open("/dev/null", O_RDWR | O_CLOEXEC);
}

TEST(BiosOpen, OpensTheBoardDeviceReadWrite)
{
    TARV_PLATFORM board{};
    board.boardOpen = FakeBoardOpen;
    TARVPlatformSet(&board);
    int fd = TARVBiosOpen();
    // Reset before the first ASSERT, which leaves the test on failure and would otherwise keep the
    // fake installed.
    TARVPlatformSet(nullptr);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(g_openedPath, "/dev/tarvbios");
    // Only the access mode is compared, so extra flags such as O_CLOEXEC do not matter.
    EXPECT_EQ(g_openedFlags & O_ACCMODE, O_RDWR);
}

TEST(BiosOpen, WithoutTheBoardDriverLeavesErrnoFromTheOpen)
{
    // Both error stores are cleared first, so that ENOENT can only come from this call and a
    // library code of 0 means none was set.
    TLIBCErrSetCode(0);
    errno = 0;
    EXPECT_EQ(TARVBiosOpen(), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(TLIBCErrGet(), 0);
    EXPECT_TRUE(tarvtest::SyslogMessages().empty());
}

// The memory list a test wants, put over "/proc/meminfo" in the sandbox's own mounts.
void FakeMeminfo(const std::string &text)
{
    tarvtest::WriteFile("/tmp/meminfo.fixture", text);
    // Takes off the bind of an earlier case; the result is ignored because there may be none.
    umount2("/proc/meminfo", MNT_DETACH);
    ASSERT_EQ(mount("/tmp/meminfo.fixture", "/proc/meminfo", nullptr, MS_BIND, nullptr), 0) << strerror(errno);
}

TEST(SystemMemInfo, ReadsTheFourFiguresByName)
{
    struct Case {
        const char *what;
        std::string text;
        SYSTEM_MEM_INFO want;
    } cases[] = {
        {"this kernel's order, MemAvailable third",
         "MemTotal:       16318044 kB\nMemFree:         1103212 kB\nMemAvailable:   12514532 kB\n"
         "Buffers:          745596 kB\nCached:         10268136 kB\nSwapCached:         1024 kB\n",
         {16318044, 1103212, 745596, 10268136}},
        {"the old kernel's order",
         "MemTotal:        1034284 kB\nMemFree:          523112 kB\nBuffers:           20480 kB\n"
         "Cached:           301224 kB\n",
         {1034284, 523112, 20480, 301224}},
        {"buffers and cached missing: they keep the caller's values",
         "MemTotal:        1034284 kB\nMemFree:          523112 kB\nSwapCached:           12 kB\n",
         {1034284, 523112, 7, 7}},
        {"a figure beyond 32 bits is held at the largest value",
         "MemTotal:       8589934592 kB\nMemFree:        4294967295 kB\nBuffers: 0 kB\nCached: 1 kB\n",
         {4294967295u, 4294967295u, 0, 1}},
    };
    for (const Case &c : cases) {
        FakeMeminfo(c.text);
        // The 7s mark fields the call did not write. In the third case Buffers and Cached stay 7,
        // which also proves that "SwapCached: 12" is not taken for "Cached". In the last case
        // 8589934592 is held at 4294967295.
        SYSTEM_MEM_INFO info = {7, 7, 7, 7};
        ASSERT_EQ(TARVSystemMemInfoGet(&info), 0) << c.what;
        EXPECT_EQ(info.ulTotal, c.want.ulTotal) << c.what;
        EXPECT_EQ(info.ulFree, c.want.ulFree) << c.what;
        EXPECT_EQ(info.ulBuffers, c.want.ulBuffers) << c.what;
        EXPECT_EQ(info.ulCached, c.want.ulCached) << c.what;
    }
}

TEST(SystemMemInfo, TheRealKernelsListAndFailures)
{
    SYSTEM_MEM_INFO info = {0, 0, 0, 0};
    ASSERT_EQ(TARVSystemMemInfoGet(&info), 0);
    EXPECT_GT(info.ulTotal, 0u);
    EXPECT_LE(info.ulFree, info.ulTotal);

    EXPECT_EQ(TARVSystemMemInfoGet(nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters"));
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    // A list that cannot be read is a failure, not a record of untouched fields.
    tarvtest::MakeDirs("/tmp/noproc");
    // An empty directory over "/proc" hides meminfo; it must come off again at the end, or later
    // readers of "/proc" would fail too.
    ASSERT_EQ(mount("/tmp/noproc", "/proc", nullptr, MS_BIND, nullptr), 0);
    info = {7, 7, 7, 7};
    EXPECT_EQ(TARVSystemMemInfoGet(&info), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to read meminfo"));
    umount2("/proc", MNT_DETACH);
}

}  // namespace
