// The crontab a process reads again and again is kept between reads: whatever changes the
// file, through the library or underneath it, is seen by the next read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv_test.h"

using tarvtest::WriteFile;

namespace {

const char kCrontab[] = "/etc/crontab";

// The minute of the command's line, or -1 when it has none.
int MinuteOf(const char *command)
{
    TARVSCHEDULE s;
    memset(&s, 0, sizeof s);
    const int got = TARVScheduleGet(command, &s);
    return got == 1 ? s.minute : -got - 1;
}

// Rewrites the file in place (same inode, same size) and puts its modification time back.
void OverwriteInPlace(const std::string &text, bool keepMtime)
{
    struct stat before;
    ASSERT_EQ(stat(kCrontab, &before), 0);
    const int fd = open(kCrontab, O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    if (keepMtime) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(futimens(fd, times), 0);
    }
    close(fd);
}

std::string Line(int minute, const char *command)
{
    char line[256];
    snprintf(line, sizeof line, "%d\t3\t*\t*\t*\troot\t%s\n", minute, command);
    return line;
}

class CrontabCache : public ::testing::Test {
protected:
    void SetUp() override { unlink("/var/run/crond.pid"); }
};

TEST_F(CrontabCache, ChangesUnderneathAreSeenAtTheNextRead)
{
    // Same size, same inode, within the same second of the modification time, and as
    // quickly after the read as the process can: within the clock tick of the read, the
    // stamps may not show the change at all.
    for (int round = 0; round < 40; ++round) {
        const int minute = 10 + round % 40;
        WriteFile(kCrontab, "SHELL=/bin/sh\n" + Line(minute, "/bin/job-a") + Line(20, "/bin/job-b"));
        if (round % 4 < 2)
            usleep(30 * 1000);  // the read comes well after the file's last change
        ASSERT_EQ(MinuteOf("/bin/job-a"), minute) << round;
        if (round % 4 < 2)
            usleep(30 * 1000);
        OverwriteInPlace("SHELL=/bin/sh\n" + Line(minute + 1, "/bin/job-a"), round % 2 == 0);
        ASSERT_EQ(MinuteOf("/bin/job-a"), minute + 1) << round;
        ASSERT_EQ(MinuteOf("/bin/job-b"), 20) << round;
    }

    // A file put in place by another program: same size and times, another inode.
    WriteFile(kCrontab, Line(11, "/bin/job-a"));
    ASSERT_EQ(MinuteOf("/bin/job-a"), 11);
    struct stat st;
    ASSERT_EQ(stat(kCrontab, &st), 0);
    WriteFile("/etc/crontab.new", Line(12, "/bin/job-a"));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, "/etc/crontab.new", times, 0), 0);
    ASSERT_EQ(rename("/etc/crontab.new", kCrontab), 0);
    EXPECT_EQ(MinuteOf("/bin/job-a"), 12);

    // Gone, and back.
    ASSERT_EQ(unlink(kCrontab), 0);
    TARVSCHEDULE s;
    EXPECT_EQ(TARVScheduleGet("/bin/job-a", &s), -1);
    WriteFile(kCrontab, Line(13, "/bin/job-a"));
    EXPECT_EQ(MinuteOf("/bin/job-a"), 13);
}

TEST_F(CrontabCache, WritesThroughTheLibraryAreSeenAtOnce)
{
    WriteFile(kCrontab, "SHELL=/bin/sh\n");
    EXPECT_EQ(MinuteOf("/bin/job-a"), -1);  // 0: no line

    TARVSCHEDULE s;
    memset(&s, 0, sizeof s);
    s.weekdays = 127;
    s.startHour = s.endHour = 3;
    s.minute = 5;
    snprintf(s.command, sizeof s.command, "/bin/job-a");
    ASSERT_EQ(TARVScheduleSetNoHup(&s, 1), 0);  // appended
    EXPECT_EQ(MinuteOf("/bin/job-a"), 5);
    s.minute = 6;
    ASSERT_EQ(TARVScheduleSet(&s, 0), 0);  // replaced
    EXPECT_EQ(MinuteOf("/bin/job-a"), 6);
    ASSERT_EQ(TARVCrontabUpdate("/bin/job-a", Line(7, "/bin/job-a").substr(0, Line(7, "/bin/job-a").size() - 1).c_str(), 0), 0);
    EXPECT_EQ(MinuteOf("/bin/job-a"), 7);
    ASSERT_EQ(TARVScheduleRemove("/bin/job-a"), 0);
    EXPECT_EQ(MinuteOf("/bin/job-a"), -1);
    EXPECT_EQ(tarvtest::ReadFile(kCrontab), "SHELL=/bin/sh\n");
}

}  // namespace
