// Running a task's command at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sched_backend_test_util.h"
#include "tarv/error.h"
#include "tarv/sched_backend.h"
#include "tarv_test.h"

using namespace schedtest;

namespace {

// Runs commands through tarvschedule_run and checks the three results it gives: a return of 0 even
// when the command itself fails, a status code for how the command ended, and a comment with the
// exit status or signal number as text. A zeroed task with only szCmd filled is enough input. The
// last test covers refused arguments, where the return is -1 and the log names the argument.
TEST(TarvscheduleRun, StatusCodesAndComments)
{
    const struct {
        const char *cmd;
        int cbComment;
        int code;
        const char *comment;
    } cases[] = {
        {"exit 0", 16, TARV_SCHED_RUN_DONE, ""},
        {"exit 2", 16, TARV_SCHED_RUN_FAILED, "2"},
        {"exit 255", 16, TARV_SCHED_RUN_FAILED, "255"},
        {"exit 255", 3, TARV_SCHED_RUN_FAILED, "25"},  // never more than cbComment
        {"kill -9 $$", 16, TARV_SCHED_RUN_SIGNALLED, "9"},
        {"kill -TERM $$", 1, TARV_SCHED_RUN_SIGNALLED, ""},
        {"/no/such/program", 16, TARV_SCHED_RUN_FAILED, "127"},
        {"", 16, TARV_SCHED_RUN_DONE, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        TaskPtr task = ZeroTask();
        snprintf(task->szCmd, sizeof(task->szCmd), "%s", c.cmd);
        int code = -7;
        char comment[16];
        // No NUL is left in the buffer, so the empty comment expected after "exit 0" appears only
        // if the call writes the terminator.
        memset(comment, 'x', sizeof(comment));
        // cbComment counts the terminator: "255" with 3 bytes becomes "25", and 1 byte leaves room
        // for the terminator alone.
        ASSERT_EQ(0, tarvschedule_run(task.get(), &code, comment, c.cbComment));
        EXPECT_EQ(c.code, code);
        EXPECT_STREQ(c.comment, comment);
    }
}

TEST(TarvscheduleRun, TheCommandRunsThroughTheShellWithTheCallersEnvironment)
{
    setenv("TARV_RUN_TEST", "from the caller", 1);
    TaskPtr task = ZeroTask();
    // snprintf turns each "%%s" into the "%s" that the shell's printf needs.
    snprintf(task->szCmd, sizeof(task->szCmd), "printf '%%s|%%s' \"$TARV_RUN_TEST\" \"$(pwd)\" > /tmp/ran; exit 3");
    int code = 0;
    char comment[8];
    ASSERT_EQ(0, tarvschedule_run(task.get(), &code, comment, sizeof(comment)));
    EXPECT_EQ(TARV_SCHED_RUN_FAILED, code);
    EXPECT_STREQ("3", comment);
    EXPECT_EQ("from the caller|/", tarvtest::ReadFile("/tmp/ran"));
}

TEST(TarvscheduleRun, ArgumentChecksInOrder)
{
    TaskPtr task = ZeroTask();
    int code = 0;
    char comment[4];
    // Each call puts right one argument more and leaves the later ones bad, so the message shows
    // which check comes first.
    EXPECT_EQ(-1, tarvschedule_run(nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != pTask)=[0]"));
    EXPECT_EQ(-1, tarvschedule_run(task.get(), nullptr, nullptr, 0));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != pStatusCode)=[0]"));
    EXPECT_EQ(-1, tarvschedule_run(task.get(), &code, nullptr, 0));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != szComment)=[0]"));
    EXPECT_EQ(-1, tarvschedule_run(task.get(), &code, comment, 0));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (0 < cbComment)=[0]"));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
}

}  // namespace
