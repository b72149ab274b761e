#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "fs_fixture.h"
#include "tarv/error.h"

using namespace fstest;

namespace {

// The process list: the grow tool runs while "/tmp/resize.runs" exists; from the given
// call of the list on, its progress file holds the given text.
tarvtest::StandIn ProcessList(int fromCall = 0, const std::string &text = {})
{
    tarvtest::StandIn ps = tarvtest::InstallStandIn("/bin/ps");
    // Each run of the script is a new process, so the call count is kept in a file; a missing file
    // counts as 0.
    std::string body =
        "n=$(cat /tmp/ps.calls 2>/dev/null || echo 0); n=$((n+1)); echo $n > /tmp/ps.calls\n";
    // With fromCall at 0 the script never writes progress. The text serves as the printf format,
    // so a percent sign in it would be interpreted.
    if (fromCall > 0)
        body += "[ $n -ge " + std::to_string(fromCall) + " ] && printf '" + text +
                "' > /tmp/resize2fs.progress.md2\n";
    // The closing "exit 0" is needed because the test for "/tmp/resize.runs" is false when the
    // tool is absent, and its status would otherwise become that of the script.
    body += "echo '  PID USER  COMMAND'\n"
            "[ -e /tmp/resize.runs ] && echo ' " + tarvtest::ListedPid("/sbin/resize2fs") + " root  /sbin/resize2fs -p /dev/md2'\n"
            "exit 0\n";
    ps.Script(body);
    return ps;
}

TEST(FSProgressName, FileNameFormOfDevices)
{
    // A leading "/dev/" or "/" is dropped and the remaining slashes become dots. The size includes
    // the terminating null: "md2" in 3 bytes is cut to "md", and that still counts as success.
    const struct {
        const char *dev, *want;
        int size;
    } cases[] = {
        {"/dev/vg1/volume_1", "vg1.volume_1", 128}, {"/dev/vg1000/lv", "vg1000.lv", 128},
        {"/dev/md2", "md2", 128},                   {"md2", "md2", 128},
        {"/volume1/x", "volume1.x", 128},           {"vg1/lv", "vg1.lv", 128},
        {"/dev/md2", "md", 3},                      {"/dev/", "", 8},
    };
    for (const auto &c : cases) {
        // Starts as "?" so that the empty name for "/dev/" is seen to be written.
        char buf[128] = "?";
        ASSERT_EQ(DevProgressNameGet(c.dev, buf, c.size), 0) << c.dev;
        EXPECT_STREQ(buf, c.want) << c.dev;
    }
    char buf[8];
    EXPECT_EQ(DevProgressNameGet(nullptr, buf, sizeof(buf)), -1);
    EXPECT_EQ(DevProgressNameGet("/dev/md2", buf, 0), -1);
    EXPECT_EQ(DevProgressNameGet("/dev/md2", nullptr, 8), -1);
}

TEST(FSMkfsStatus, DoneAndTotalFromTheProgressFile)
{
    // Only the first line counts, and text after the second number is ignored. The 5000000000 case
    // needs more than 32 bits.
    const struct {
        const char *text;
        uint64_t done, total;
    } cases[] = {
        {"12/300\n", 12, 300},
        {"12/300 inode tables\nold line\n", 12, 300},
        {"0/0", 0, 0},
        {"5000000000/6000000000\n", 5000000000ULL, 6000000000ULL},
    };
    for (const auto &c : cases) {
        tarvtest::WriteFile("/tmp/mkfs.progress.vg1000.lv", c.text);
        uint64_t done = 7, total = 7;
        ASSERT_EQ(TARVFSMkfsStatusGet("/dev/vg1000/lv", &done, &total), 0) << c.text;
        EXPECT_EQ(done, c.done) << c.text;
        EXPECT_EQ(total, c.total) << c.text;
    }

    // The 7s must survive the bad texts. For "12" the first number can be read, yet it must not
    // reach the caller without the second.
    uint64_t done = 7, total = 7;
    for (const char *bad : {"12", "12-300", "/300", "x/y", "", "\n12/300"}) {
        tarvtest::WriteFile("/tmp/mkfs.progress.md2", bad);
        TLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(TARVFSMkfsStatusGet("/dev/md2", &done, &total), -1) << bad;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FAIL) << bad;
    }
    EXPECT_EQ(done, 7u);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to sscanf 'x/y' from file: /tmp/mkfs.progress.md2 , errno : "));

    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVFSMkfsStatusGet("/dev/md3", &done, &total), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SUCH_FILE);

    // Somebody else's link or pipe at the name is not followed, nor waited on.
    tarvtest::WriteFile("/tmp/elsewhere", "1/2\n");
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/mkfs.progress.md4"), 0);
    // The link's target holds a valid "1/2", so this failure comes from the link itself and not
    // from the contents.
    EXPECT_EQ(TARVFSMkfsStatusGet("/dev/md4", &done, &total), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    // A plain open of a pipe for reading blocks until a writer comes, and there is none here, so a
    // call that waited would hang the test.
    ASSERT_EQ(mkfifo("/tmp/mkfs.progress.md5", 0600), 0);
    EXPECT_EQ(TARVFSMkfsStatusGet("/dev/md5", &done, &total), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);

    EXPECT_EQ(TARVFSMkfsStatusGet(nullptr, &done, &total), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVFSMkfsStatusGet("/dev/md2", &done, nullptr), -1);
}

TEST(FSExpandProgress, ReadsThePercentWhileTheToolRuns)
{
    // The returned handle only serves to count calls and is dropped; the script has to stay
    // installed without it.
    ProcessList();
    tarvtest::WriteFile("/tmp/resize.runs", "");
    // The leading number is taken and the rest ignored, so "7%" is 7. Text without a number reads
    // as 0 and is still a success.
    const struct {
        const char *text;
        float want;
    } cases[] = {{"42.5\n", 42.5f}, {"100", 100.0f}, {"7%", 7.0f}, {"done", 0.0f}, {"0", 0.0f}};
    for (const auto &c : cases) {
        tarvtest::WriteFile("/tmp/resize2fs.progress.md2", c.text);
        float percent = -1;
        ASSERT_EQ(TARVFSExpandProgress("/dev/md2", &percent), 0) << c.text;
        EXPECT_FLOAT_EQ(percent, c.want) << c.text;
    }
    tarvtest::WriteFile("/tmp/resize2fs.progress.vg1000.lv", "63.25");
    float percent = -1;
    // The process list names only "/dev/md2", yet this call succeeds: the running check is not
    // tied to the device, only the progress file is.
    ASSERT_EQ(TARVFSExpandProgress("/dev/vg1000/lv", &percent), 0);
    EXPECT_FLOAT_EQ(percent, 63.25f);
    EXPECT_EQ(TARVFSExpandProgress(nullptr, &percent), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(FSExpandProgress, WaitsForAValueWhileTheToolRuns)
{
    // Nothing readable for the first passes (no file, then a negative number), then a
    // value: the call waits for it.
    tarvtest::WriteFile("/tmp/resize.runs", "");
    // Calls 1 to 3 find no file and are each followed by a one-second pause. Call 4 writes "55"
    // before the file is read in the same pass, hence three pauses and four calls.
    tarvtest::StandIn ps = ProcessList(4, "55");
    float percent = -1;
    tarvtest::PausesPassAtOnce clock;
    ASSERT_EQ(TARVFSExpandProgress("/dev/md2", &percent), 0);
    EXPECT_FLOAT_EQ(percent, 55.0f);
    EXPECT_EQ(clock.Pauses(), std::vector<std::chrono::microseconds>(3, std::chrono::seconds(1)));
    EXPECT_EQ(ps.Calls().size(), 4u);

    tarvtest::WriteFile("/tmp/resize2fs.progress.md2", "-3\n");
    // The count outlives the first script, so it goes back to 0; otherwise "61" would be written
    // on the first call and "-3" never read.
    tarvtest::WriteFile("/tmp/ps.calls", "0");
    tarvtest::StandIn again = ProcessList(3, "61");
    tarvtest::SyslogClear();
    ASSERT_EQ(TARVFSExpandProgress("/dev/md2", &percent), 0);
    EXPECT_FLOAT_EQ(percent, 61.0f);
    EXPECT_TRUE(tarvtest::SyslogContains(
        "percent is illegal after fget and atof, progress file /tmp/resize2fs.progress.md2, percent=-3.000000"));
}

TEST(FSExpandProgress, GivesUpWhenTheToolIsNotRunning)
{
    // This test depends on "/tmp/resize.runs" being absent, so that the list never shows the tool.
    tarvtest::StandIn ps = ProcessList();
    tarvtest::WriteFile("/tmp/resize2fs.progress.md2", "80\n");  // an old file is not read
    float percent = -1;
    tarvtest::PausesPassAtOnce clock;
    EXPECT_EQ(TARVFSExpandProgress("/dev/md2", &percent), -1);
    // Giving up stores 0, not the -1 from before nor the 80 in the file.
    EXPECT_FLOAT_EQ(percent, 0.0f);
    // Five checks have four pauses between them; there is none after the last.
    EXPECT_EQ(clock.Pauses(), std::vector<std::chrono::microseconds>(4, std::chrono::seconds(1)));
    EXPECT_EQ(ps.Calls().size(), 5u);  // five checks, a second apart
}

TEST(FSExpandProgress, WaitsForTheRunningToolOnlySoLong)
{
    ProcessList();
    tarvtest::WriteFile("/tmp/resize.runs", "");
    float percent = -1;
    tarvtest::PausesPassAtOnce clock;
    EXPECT_EQ(TARVFSExpandProgress("/dev/md9", &percent), -1);  // never a progress file
    EXPECT_FLOAT_EQ(percent, 0.0f);
    for (const auto &pause : clock.Pauses())
        EXPECT_EQ(pause, std::chrono::seconds(1));
    // The limit is checked as a range, at least 9 and under 20 seconds of pauses, so the exact
    // number of passes is left open.
    EXPECT_GE(clock.Total(), std::chrono::seconds(9));
    EXPECT_LT(clock.Total(), std::chrono::seconds(20));
}

}  // namespace
