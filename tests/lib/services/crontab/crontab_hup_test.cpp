// The hang-up of crond, with a crond of our own in the test's PID namespace, so that a
// signal sent to the wrong pid ("0", "-1") reaches only processes of the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "tarv/crontab.h"
#include "tarv/error.h"
#include "crond_stand_in.h"
#include "tarv_test.h"

using tarvtest::Crond;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

const char kPidFile[] = "/var/run/crond.pid";

// Counts hang-ups that hit the test process itself. Both tests expect 0, because a signal sent to
// pid 0 goes to the sender's whole process group and would be counted here.
volatile sig_atomic_t g_selfHups = 0;
void CountHup(int) { g_selfHups = g_selfHups + 1; }

TARVSCHEDULE Job(const char *command)
{
    TARVSCHEDULE s;
    memset(&s, 0, sizeof(s));
    s.weekdays = 127;
    s.startHour = 3;
    s.endHour = 3;
    s.minute = 10;
    snprintf(s.command, sizeof(s.command), "%s", command);
    return s;
}

class CrontabHupPidNs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default action of SIGHUP ends the process, so the handler has to be in place before
        // a call can send one by mistake.
        signal(SIGHUP, CountHup);
        g_selfHups = 0;
        WriteFile("/etc/crontab", "0\t1\t*\t*\t*\troot\t/bin/old\n");
        tarvtest::SyslogClear();
    }
};

// The cases run in order on one crontab. The four sets leave three lines for /bin/job, the first
// two removes take one each, and the last remove finds no match yet still hangs crond up.
TEST_F(CrontabHupPidNs, SignallingFunctionsHangUpCrondOnce)
{
    Crond crond;
    ASSERT_GT(crond.pid(), 1);
    WriteFile(kPidFile, std::to_string(crond.pid()) + "\n");

    TARVSCHEDULE job = Job("/bin/job");
    struct Case {
        const char *what;
        std::function<int()> call;
        int hups;
    } cases[] = {
        {"set, replace", [&] { return TARVScheduleSet(&job, 0); }, 1},
        {"set, append", [&] { return TARVScheduleSet(&job, 1); }, 1},
        {"set no hup", [&] { return TARVScheduleSetNoHup(&job, 0); }, 0},
        {"set no hup, append", [&] { return TARVScheduleSetNoHup(&job, 1); }, 0},
        {"remove", [] { return TARVScheduleRemove("/bin/job"); }, 1},
        {"remove no hup", [] { return TARVScheduleRemoveNoHup("/bin/job"); }, 0},
        {"remove, nothing left", [] { return TARVScheduleRemove("/bin/absent"); }, 1},
        {"update with flag 1", [] { return TARVCrontabUpdate("/bin/old", "0\t2\t*\t*\t*\troot\t/bin/old", 1); }, 1},
        {"update with flag 2", [] { return TARVCrontabUpdate("/bin/old", nullptr, 2); }, 0},
        {"update with flag 0", [] { return TARVCrontabUpdate("/bin/x", "x", 0); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), 0);
        // The expected count belongs to the single case and is no running total: after two
        // signalling cases in a row it is still 1.
        EXPECT_EQ(crond.Hups(c.hups > 0 ? 2000 : 300), c.hups);
    }
    // A failed write sends nothing.
    TARVSCHEDULE bad = Job("/bin/job");
    // Minutes end at 59, so the schedule is refused. The pid file still names the running crond,
    // so a count of 0 comes from the failed write alone.
    bad.minute = 60;
    EXPECT_EQ(TARVScheduleSet(&bad, 0), -1);
    EXPECT_EQ(crond.Hups(300), 0);
    EXPECT_EQ(g_selfHups, 0);
}

TEST_F(CrontabHupPidNs, BadPidFilesSendNoSignalAnywhere)
{
    Crond crond;  // in our process group: a hang-up of "0" or "-1" would reach it
    TARVSCHEDULE job = Job("/bin/job");
    for (const char *content : {"0\n", "-1\n", "", "1\n", "crond\n"}) {
        SCOPED_TRACE(std::string("pid file: ") + content);
        WriteFile(kPidFile, content);
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVScheduleSet(&job, 0), 0);  // a failed hang-up fails nothing
        EXPECT_TRUE(SyslogContains("crontab_schedule_set.cpp (") && SyslogContains(") Failed to hup crond"));
        // A null line with flag 1 removes the entry set just above and tries the hang-up too. The
        // source name in the log tells this failure from the earlier one.
        EXPECT_EQ(TARVCrontabUpdate("/bin/job", nullptr, 1), 0);
        EXPECT_TRUE(SyslogContains("crontab_update_crontab.cpp (") && SyslogContains(") Failed to hup crond"));
        EXPECT_EQ(crond.Hups(300), 0);
        EXPECT_EQ(g_selfHups, 0);
    }

    // A crond that is gone: logged, and still no failure.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    // Reaping the child frees its pid. As a zombie it would still accept a signal, and the hang-up
    // would not fail.
    waitpid(gone, nullptr, 0);
    WriteFile(kPidFile, std::to_string(gone) + "\n");
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVScheduleRemove("/bin/old"), 0);
    EXPECT_TRUE(SyslogContains(") Failed to hup crond"));

    // Without a pid file nothing is tried and nothing logged.
    unlink(kPidFile);
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVScheduleSet(&job, 1), 0);
    EXPECT_FALSE(SyslogContains("Failed to hup crond"));
    EXPECT_EQ(crond.Hups(300), 0);
}

}  // namespace
