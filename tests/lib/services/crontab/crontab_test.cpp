/*
 * Writes schedules to /etc/crontab through the library and checks the exact bytes of the file, the
 * record read back, the error code and the log lines. Each test starts from an empty table, an
 * empty log and no pid file, so whole-file comparisons hold and calls that would hang crond up
 * have nothing to signal. Valid schedules go through a write and a read, while malformed lines are
 * put in the file directly to reach the reader alone. The tests change the real system path, so
 * they must not run beside anything else that uses that file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

const char kCrontab[] = "/etc/crontab";

// Builds a record from plain values. Weekdays are a bit mask with bit 0 for Sunday, so 0x22 has
// bits 1 and 5 set and means Monday and Friday. Fields without a parameter stay zero, and a
// command longer than its buffer is cut and still terminated.
TARVSCHEDULE Schedule(int weekdays, int start, int end, int step, int minute, const char *command)
{
    TARVSCHEDULE s;
    memset(&s, 0, sizeof(s));
    s.weekdays = weekdays;
    s.startHour = start;
    s.endHour = end;
    s.hourStep = step;
    s.minute = minute;
    snprintf(s.command, sizeof(s.command), "%s", command);
    return s;
}

class Crontab : public ::testing::Test {
protected:
    void SetUp() override
    {
        unlink("/var/run/crond.pid");  // no crond to hang up here
        WriteFile(kCrontab, "");
        tarvtest::SyslogClear();
    }
};

// The full mask 127 is written as "*", other masks as a list: 0x41 gives "0,6". Runs per day are
// counted from start to end by step, so 8-20/4 runs at 8, 12, 16 and 20, which makes 4, and 1-22/7
// runs at 1, 8, 15 and 22.
TEST_F(Crontab, WrittenLinesReadBackAsTheirSchedule)
{
    struct Case {
        TARVSCHEDULE in;
        const char *line;
        // Kept apart from the input because some values do not survive the trip: a step of 2 with
        // equal hours reads back as 0, and the mask 0xFF as 127.
        int weekdays, start, end, step, runs;
    } cases[] = {
        {Schedule(127, 2, 2, 0, 30, "/usr/bin/one"), "30\t2\t*\t*\t*\troot\t/usr/bin/one", 127, 2, 2, 0, 1},
        {Schedule(0x41, 0, 23, 6, 0, "/bin/six"), "0\t0-23/6\t*\t*\t0,6\troot\t/bin/six", 0x41, 0, 23, 6, 4},
        {Schedule(0x22, 8, 20, 4, 15, "/bin/mf"), "15\t8-20/4\t*\t*\t1,5\troot\t/bin/mf", 0x22, 8, 20, 4, 4},
        {Schedule(0x7F, 1, 22, 7, 59, "/bin/seven"), "59\t1-22/7\t*\t*\t*\troot\t/bin/seven", 127, 1, 22, 7, 4},
        // One hour when start and end are equal, whatever the step.
        {Schedule(0x08, 5, 5, 2, 1, "/bin/once"), "1\t5\t*\t*\t3\troot\t/bin/once", 0x08, 5, 5, 0, 1},
        // Bits above Saturday are not written; the days are, one by one.
        {Schedule(0xFF, 0, 0, 0, 0, "/bin/all"), "0\t0\t*\t*\t0,1,2,3,4,5,6\troot\t/bin/all", 127, 0, 0, 0, 1},
        {Schedule(0x7E, 0, 23, 1, 5, "/bin/hourly"), "5\t0-23/1\t*\t*\t1,2,3,4,5,6\troot\t/bin/hourly", 0x7E, 0, 23,
         1, 24},
        // cron would end the command at a bare "%".
        {Schedule(127, 1, 1, 0, 0, "/bin/stamp%F%%"), "0\t1\t*\t*\t*\troot\t/bin/stamp\\%F\\%\\%", 127, 1, 1, 0, 1},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(kCrontab, "# root's table\n");
        ASSERT_EQ(TARVScheduleSetNoHup(&c.in, 1), 0);
        EXPECT_EQ(ReadFile(kCrontab), std::string("# root's table\n") + c.line + "\n");
        TARVSCHEDULE out;
        memset(&out, 0, sizeof(out));
        // The lookup takes the command as its caller wrote it, though the file holds the escaped
        // form: "/bin/stamp%F%%" has to match "/bin/stamp\%F\%\%".
        ASSERT_EQ(TARVScheduleGet(c.in.command, &out), 1);
        EXPECT_EQ(out.weekdays, c.weekdays);
        EXPECT_EQ(out.startHour, c.start);
        EXPECT_EQ(out.endHour, c.end);
        EXPECT_EQ(out.hourStep, c.step);
        EXPECT_EQ(out.minute, c.in.minute);
        EXPECT_EQ(out.runsPerDay, c.runs);
        EXPECT_STREQ(out.command, c.in.command);
    }
}

// The commented line is passed over although it names the same command, and the later line at
// minute 20 is never reached. Blanks and tabs may be mixed between columns.
TEST_F(Crontab, ReaderTakesTheFirstLineAndTheCommandsFirstWord)
{
    WriteFile(kCrontab,
              "#15 3 * * * root /usr/bin/tool --old\n"
              "15  3 *\t* 1,,3 root /usr/bin/tool --all now\n"
              "20 4 * * * root /usr/bin/tool --second\n");
    TARVSCHEDULE out;
    memset(&out, 0, sizeof(out));
    ASSERT_EQ(TARVScheduleGet("/usr/bin/tool", &out), 1);
    EXPECT_EQ(out.minute, 15);
    EXPECT_EQ(out.startHour, 3);
    // The empty item in "1,,3" is skipped, which leaves bits 1 and 3: 2 + 8 = 0x0A.
    EXPECT_EQ(out.weekdays, 0x0A);
    EXPECT_STREQ(out.command, "/usr/bin/tool");

    // Clearing the code first proves that the value read afterwards was set by this call. An
    // absent command returns 0 and still sets an error code, so callers must tell it from -1 by
    // the return value.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVScheduleGet("/usr/bin/absent", &out), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(TARVScheduleGet(nullptr, &out), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVScheduleGet("/usr/bin/tool", nullptr), -1);

    unlink(kCrontab);
    // A missing crontab is a failure, unlike a crontab that lacks the command, which returns 0.
    EXPECT_EQ(TARVScheduleGet("/usr/bin/tool", &out), -1);
    EXPECT_TRUE(SyslogContains("TARVScheduleGet("));
    EXPECT_TRUE(SyslogContains("): fail to get schedule line from /etc/crontab"));
}

// A bad hour column fails the whole read, while a weekday out of range only drops that day: "1,9"
// logs the 9 and keeps 0x02, and "1,7" drops the 7 without a log line. The hour 24 is out of
// range, but 123 is already a format error. A range needs its step, so "1-5" is refused.
TEST_F(Crontab, ReaderRefusesMalformedColumns)
{
    const std::string longHours = "1-2/" + std::string(36, '3');  // 40 characters
    // This makes 21 characters of valid digits and commas, so the column is refused for its
    // length.
    const std::string longDays = std::string(19, '1') + ",2";
    struct Case {
        std::string line;
        int ret;
        int weekdays;     // when read
        const char *log;  // a piece of the expected log line, or nullptr for none
    } cases[] = {
        {"0\t24\t*\t*\t*\troot\t/bin/x", -1, 0, "): hour field exceeded. : "},
        {"0\t123\t*\t*\t*\troot\t/bin/x", -1, 0, "): hour field format error. : 123"},
        {"0\t0-23/24\t*\t*\t*\troot\t/bin/x", -1, 0, "): hour field exceeded. : "},
        {"0\t-1\t*\t*\t*\troot\t/bin/x", -1, 0, "): hour field exceeded. : "},
        {"0\t1-5\t*\t*\t*\troot\t/bin/x", -1, 0, "): hour field format error. : 1-5"},
        {"0\t1-x/2\t*\t*\t*\troot\t/bin/x", -1, 0, "): hour field format error. : 1-x/2"},
        {"0\t" + longHours + "\t*\t*\t*\troot\t/bin/x", -1, 0, "): hour field format error. : 1-2/333"},
        {"0\t1\t*\t*\t" + longDays + "\troot\t/bin/x", -1, 0, "): wday field format error. : 1111"},
        {"0\t1\t*\t*\t1,9\troot\t/bin/x", 1, 0x02, "): wday field exceeded. : 9"},
        {"0\t1\t*\t*\t1,7\troot\t/bin/x", 1, 0x02, nullptr},
        {"0\t1\t*\t*\t1\t/bin/x", 1, 0x02, nullptr},  // no user column: no command read
        {"0\t1\t*\t5\t*\troot\t/bin/x", -1, 0, "): wday or hours field from /etc/crontab is empty "},
        {"0\t/bin/x", -1, 0, "): wday or hours field from /etc/crontab is empty "},
        {"x\t1\t*\t*\t*\troot\t/bin/x", -1, 0, "): wday or hours field from /etc/crontab is empty "},
        {"99999999999\t1\t*\t*\t*\troot\t/bin/x", -1, 0, "): wday or hours field from /etc/crontab is empty "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(kCrontab, c.line + "\n");
        tarvtest::SyslogClear();
        TARVSCHEDULE out;
        memset(&out, 0, sizeof(out));
        EXPECT_EQ(TARVScheduleGet("/bin/x", &out), c.ret);
        if (c.ret == 1) {
            EXPECT_EQ(out.weekdays, c.weekdays);
            // Without a user column the line is still found by its command and read with success,
            // but the command in the record stays empty.
            EXPECT_STREQ(out.command, c.line.find("root\t") != std::string::npos ? "/bin/x" : "");
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(SyslogContains("TARVScheduleGet(") && SyslogContains(c.log));
        } else {
            // These cases must log nothing at all, so the whole log is checked and not one
            // message.
            EXPECT_TRUE(tarvtest::SyslogMessages().empty());
        }
    }

    // A matching line too long for the reader's buffer is a read failure.
    WriteFile(kCrontab, "0\t1\t*\t*\t*\troot\t/bin/x " + std::string(1100, 'a') + "\n");
    TARVSCHEDULE out;
    TLIBCErrSetCode(0);
    // The 1,100 letters make the read fail as a whole; the caller does not get a schedule parsed
    // from a cut line.
    EXPECT_EQ(TARVScheduleGet("/bin/x", &out), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
}

// Appending does not look for duplicates, so the same schedule set twice gives two lines.
// Replacing rewrites the matching line where it stands: 5 1 becomes 10 3 and then 11 3, between
// the same neighbours, and the commented line with the same command stays.
TEST_F(Crontab, AppendAddsLinesReplaceKeepsOne)
{
    TARVSCHEDULE s = Schedule(127, 3, 3, 0, 10, "/usr/bin/job");
    const std::string line = "10\t3\t*\t*\t*\troot\t/usr/bin/job\n";
    ASSERT_EQ(TARVScheduleSetNoHup(&s, 1), 0);
    ASSERT_EQ(TARVScheduleSetNoHup(&s, 1), 0);
    EXPECT_EQ(ReadFile(kCrontab), line + line);

    WriteFile(kCrontab, "SHELL=/bin/sh\n#10 3 * * * root /usr/bin/job\n5\t1\t*\t*\t*\troot\t/usr/bin/job\ntail\n");
    ASSERT_EQ(TARVScheduleSetNoHup(&s, 0), 0);
    s.minute = 11;
    ASSERT_EQ(TARVScheduleSet(&s, 0), 0);  // no pid file: no signal, still success
    EXPECT_EQ(ReadFile(kCrontab),
              "SHELL=/bin/sh\n#10 3 * * * root /usr/bin/job\n11\t3\t*\t*\t*\troot\t/usr/bin/job\ntail\n");

    // Replace appends when no line has the command, and makes a missing crontab.
    unlink(kCrontab);
    ASSERT_EQ(TARVScheduleSetNoHup(&s, 0), 0);
    EXPECT_EQ(ReadFile(kCrontab), "11\t3\t*\t*\t*\troot\t/usr/bin/job\n");
    struct stat st {};
    ASSERT_EQ(stat(kCrontab, &st), 0);
    // The mask drops the file type bits from the mode, leaving only the permissions to compare.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(Crontab, WritersRefuseBadSchedules)
{
    // The columns before the command take 15 characters here, so 1,009 letters make a line of
    // 1,024, one too many.
    const std::string tooLong(1009, 'c');  // its line would not fit in 1,023 characters
    // Unescaped, the line has 15 + 1,008 = 1,023 characters and would fit. Each "%" gains a
    // backslash, which makes it 1,027, so the length has to be checked after escaping.
    const std::string tooLongEscaped = std::string(1004, 'c') + "%%%%";  // fits only unescaped
    struct Case {
        const char *what;
        TARVSCHEDULE s;
    } cases[] = {
        {"no weekday", Schedule(0x80, 1, 1, 0, 0, "/bin/x")},
        {"start 24", Schedule(127, 24, 24, 0, 0, "/bin/x")},
        {"end before start", Schedule(127, 5, 4, 1, 0, "/bin/x")},
        {"step 24", Schedule(127, 0, 23, 24, 0, "/bin/x")},
        {"negative step", Schedule(127, 0, 23, -1, 0, "/bin/x")},
        {"minute 60", Schedule(127, 1, 1, 0, 60, "/bin/x")},
        {"negative minute", Schedule(127, 1, 1, 0, -1, "/bin/x")},
        {"empty command", Schedule(127, 1, 1, 0, 0, "")},
        {"line feed", Schedule(127, 1, 1, 0, 0, "/bin/x\n* * * * * root /bin/evil")},
        {"carriage return", Schedule(127, 1, 1, 0, 0, "/bin/x\r")},
        {"escape", Schedule(127, 1, 1, 0, 0, "/bin/x\x1b")},
        {"cut line", Schedule(127, 1, 1, 0, 0, tooLong.c_str())},
        {"cut line once escaped", Schedule(127, 1, 1, 0, 0, tooLongEscaped.c_str())},
    };
    // A known line that each refused write must leave as it was, which shows that validation comes
    // before the file is touched.
    const std::string before = "keep\n";
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both writers are tried in both modes, since each has to refuse the record itself and log
        // under its own name.
        for (int hup = 0; hup <= 1; ++hup) {
            for (int append = 0; append <= 1; ++append) {
                WriteFile(kCrontab, before);
                tarvtest::SyslogClear();
                TLIBCErrSetCode(0);
                EXPECT_EQ(hup ? TARVScheduleSet(&c.s, append) : TARVScheduleSetNoHup(&c.s, append), -1);
                EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
                EXPECT_TRUE(SyslogContains(hup ? "TARVScheduleSet(" : "TARVScheduleSetNoHup("));
                EXPECT_TRUE(SyslogContains("): time or command error "));
                EXPECT_EQ(ReadFile(kCrontab), before);
            }
        }
    }

    // A command that fills its whole buffer without a terminator.
    TARVSCHEDULE full = Schedule(127, 1, 1, 0, 0, "");
    // Overwrites the terminator as well, so a writer has to bound its search by the size of the
    // buffer or it would read on past the record.
    memset(full.command, 'a', sizeof(full.command));
    EXPECT_EQ(TARVScheduleSetNoHup(&full, 1), -1);
    EXPECT_EQ(ReadFile(kCrontab), before);

    tarvtest::SyslogClear();
    EXPECT_EQ(TARVScheduleSet(nullptr, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(SyslogContains("TARVScheduleSet(") && SyslogContains("): PTARVSCHEDULE is NULL"));
    EXPECT_EQ(TARVScheduleSetNoHup(nullptr, 1), -1);

    // A tab is fine inside a command, and the longest line that fits is written whole.
    TARVSCHEDULE tab = Schedule(127, 1, 1, 0, 0, "/bin/x\targ");
    EXPECT_EQ(TARVScheduleSetNoHup(&tab, 1), 0);
    // 15 + 1,008 = 1,023 characters, exactly the limit; one letter more is the "cut line" case
    // above.
    TARVSCHEDULE longest = Schedule(127, 1, 1, 0, 0, std::string(1008, 'c').c_str());
    EXPECT_EQ(TARVScheduleSetNoHup(&longest, 1), 0);
    EXPECT_EQ(ReadFile(kCrontab), before + "0\t1\t*\t*\t*\troot\t/bin/x\targ\n0\t1\t*\t*\t*\troot\t" +
                                      std::string(1008, 'c') + "\n");
}

// With two lines for /bin/x, each call removes the first one left, so a caller that wants both
// gone has to call twice. An absent key counts as success.
TEST_F(Crontab, RemoveTakesOneLineAndLeavesAnAbsentKeyAlone)
{
    const std::string content = "a\n0\t1\t*\t*\t*\troot\t/bin/x one\nb\n0\t2\t*\t*\t*\troot\t/bin/x two\n";
    WriteFile(kCrontab, content, 0600);
    struct stat st {};
    ASSERT_EQ(stat(kCrontab, &st), 0);
    const ino_t inode = st.st_ino;
    EXPECT_EQ(TARVScheduleRemoveNoHup("/bin/absent"), 0);
    EXPECT_EQ(ReadFile(kCrontab), content);
    ASSERT_EQ(stat(kCrontab, &st), 0);
    // An unchanged inode shows that no new file was put in place of the old one when there was
    // nothing to remove.
    EXPECT_EQ(st.st_ino, inode);

    EXPECT_EQ(TARVScheduleRemoveNoHup("/bin/x"), 0);
    EXPECT_EQ(ReadFile(kCrontab), "a\nb\n0\t2\t*\t*\t*\troot\t/bin/x two\n");
    ASSERT_EQ(stat(kCrontab, &st), 0);
    // The file was made with mode 0600. A removal that changes it leaves 0644, so the old
    // permissions are not kept.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(TARVScheduleRemove("/bin/x"), 0);
    EXPECT_EQ(ReadFile(kCrontab), "a\nb\n");

    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVScheduleRemove(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVScheduleRemoveNoHup(nullptr), -1);
}

// The key picks the first line that starts with that word, here "key one", and "key two" stays.
// The new text comes without a line feed, which the library adds.
TEST_F(Crontab, UpdateReplacesAppendsAndRefusesLineBreaks)
{
    WriteFile(kCrontab, "x\nkey one\nkey two\n");
    EXPECT_EQ(TARVCrontabUpdate("key", "new", 0), 0);
    EXPECT_EQ(ReadFile(kCrontab), "x\nnew\nkey two\n");
    EXPECT_EQ(TARVCrontabUpdate("absent", "appended", 0), 0);
    EXPECT_EQ(ReadFile(kCrontab), "x\nnew\nkey two\nappended\n");

    // A matching line longer than any lookup buffer is still found and replaced.
    const std::string longLine = "long " + std::string(300, 'l');
    WriteFile(kCrontab, longLine + "\n");
    EXPECT_EQ(TARVCrontabUpdate("long", "short", 0), 0);
    EXPECT_EQ(ReadFile(kCrontab), "short\n");

    TLIBCErrSetCode(0);
    // A line feed inside the text would turn one update into two crontab entries, the second with
    // a schedule and user of its own, so it is refused before anything is written.
    EXPECT_EQ(TARVCrontabUpdate("short", "a\n* * * * * root /bin/evil", 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVCrontabUpdate(nullptr, "x", 0), -1);
    EXPECT_EQ(ReadFile(kCrontab), "short\n");

    // A crontab that cannot be rewritten fails with the writer's log line.
    unlink(kCrontab);
    // A directory at the path makes the rewrite fail even for root, whom permission bits would not
    // stop.
    ASSERT_EQ(mkdir(kCrontab, 0755), 0);
    EXPECT_EQ(TARVCrontabUpdate("k", "x", 0), -1);
    EXPECT_TRUE(SyslogContains("crontab_update_crontab.cpp (") &&
                SyslogContains(") Failed to set line in crontab (0x900)"));
    EXPECT_EQ(TARVCrontabUpdate("k", nullptr, 0), -1);
    EXPECT_TRUE(SyslogContains(") Failed to remove line in crontab (0x900)"));
    // The schedule itself is valid, so the failures below come from the file. Append and replace
    // log different messages, and both are checked.
    TARVSCHEDULE s = Schedule(127, 1, 1, 0, 0, "/bin/x");
    EXPECT_EQ(TARVScheduleSetNoHup(&s, 1), -1);
    EXPECT_TRUE(SyslogContains("crontab_schedule_set_no_hup.cpp (") &&
                SyslogContains(") Failed to add line in crontab (0x900)"));
    EXPECT_EQ(TARVScheduleSetNoHup(&s, 0), -1);
    EXPECT_TRUE(SyslogContains("TARVScheduleSetNoHup(") &&
                SyslogContains("): fail to set the schedule to /etc/crontab"));
    EXPECT_EQ(TARVScheduleRemove("/bin/x"), -1);
    EXPECT_TRUE(SyslogContains("TARVScheduleRemove(") &&
                SyslogContains("): fail to remove schedule to /etc/crontab"));
    // The directory has to go, or later tests could not create their crontab at this path.
    rmdir(kCrontab);
}

}  // namespace
