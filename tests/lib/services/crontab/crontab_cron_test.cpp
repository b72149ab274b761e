// Commands with "%" as Debian's cron daemon runs them, and crontab lines as a person
// writes them (crontab(5): "%" ends the command unless written "\%") read by the module.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv_test.h"

using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

const char kCrontab[] = "/etc/crontab";

TARVSCHEDULE Job(int hour, const char *command)
{
    TARVSCHEDULE s;
    memset(&s, 0, sizeof(s));
    s.weekdays = 127;
    s.startHour = hour;
    s.endHour = hour;
    s.minute = 0;
    snprintf(s.command, sizeof(s.command), "%s", command);
    return s;
}

// Runs cron in the foreground until it has run its boot-time jobs once (each ends with an
// "END" log line), then stops it.
void RunCronOnce(int jobs)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/usr/sbin/cron", "cron", "-f", "-L", "15", static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 400; ++i) {
        int ends = 0;
        for (const std::string &m : tarvtest::SyslogMessages())
            ends += m.find("(root) END (") != std::string::npos ? 1 : 0;
        if (ends >= jobs)
            break;
        usleep(50 * 1000);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A PID namespace of its own: the cron started here is the test's alone.
class CrontabCronPidNs : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::SyslogClear();
        // Only the table under test: no packaged jobs of the host.
        tarvtest::RemoveAll("/etc/cron.d");
        tarvtest::RemoveAll("/var/spool/cron/crontabs");
        WriteFile(kCrontab, "");
    }
};

TEST_F(CrontabCronPidNs, CronRunsTheWholeCommandWithItsPercentSigns)
{
    const char *commands[] = {
        "echo 100%done >> /tmp/out; printf '%s|%s\\n' a b >> /tmp/out",
        "echo '%%' \"50%\" >> /tmp/out2",
    };
    for (const char *command : commands) {
        TARVSCHEDULE s = Job(3, command);
        ASSERT_EQ(TARVScheduleSetNoHup(&s, 0), 0);
    }
    const std::string written = ReadFile(kCrontab);
    EXPECT_EQ(written, "0\t3\t*\t*\t*\troot\techo 100\\%done >> /tmp/out; printf '\\%s|\\%s\\n' a b >> /tmp/out\n"
                       "0\t3\t*\t*\t*\troot\techo '\\%\\%' \"50\\%\" >> /tmp/out2\n");

    // The same lines as boot-time jobs, so that cron runs them now: the user and command
    // columns stay as written.
    std::string atBoot;
    for (size_t at = 0; at < written.size();) {
        const size_t end = written.find('\n', at);
        const std::string line = written.substr(at, end - at);
        atBoot += "@reboot\t" + line.substr(line.find("root\t")) + "\n";
        at = end + 1;
    }
    WriteFile(kCrontab, atBoot);
    RunCronOnce(2);
    EXPECT_EQ(ReadFile("/tmp/out"), "100%done\na|b\n");
    EXPECT_EQ(ReadFile("/tmp/out2"), "%% 50%\n");
    // cron logs each command as it runs it: "(root) CMD ([pid] command)".
    for (const char *command : commands) {
        bool logged = false;
        for (const std::string &m : tarvtest::SyslogMessages())
            logged = logged || (m.find("(root) CMD ([") != std::string::npos &&
                                m.size() > strlen(command) + 1 &&
                                m.compare(m.size() - strlen(command) - 3, std::string::npos,
                                          std::string("] ") + command + ")") == 0);
        EXPECT_TRUE(logged) << command;
    }
}

TEST_F(CrontabCronPidNs, LinesWrittenByHandAreFoundReadAndRewritten)
{
    struct Case {
        const char *what;
        std::string file;
        const char *key;         // the command as its caller knows it
        const char *command;     // the first word read back
        std::string rewritten;   // after writing the read record again under the key
    } cases[] = {
        {"escaped as crontab(5) asks", "SHELL=/bin/sh\n0 4 * * 1,3 root /usr/bin/stamp\\%F --x\n",
         "/usr/bin/stamp%F", "/usr/bin/stamp%F", "SHELL=/bin/sh\n0\t4\t*\t*\t1,3\troot\t/usr/bin/stamp\\%F\n"},
        {"an older bare %", "5 1 * * * root /opt/old%x\n#5 1 * * * root /opt/old\\%x\n", "/opt/old%x",
         "/opt/old%x", "5\t1\t*\t*\t*\troot\t/opt/old\\%x\n#5 1 * * * root /opt/old\\%x\n"},
        {"a backslash of its own", "7 2 * * * root /bin/a\\b\n", "/bin/a\\b", "/bin/a\\b",
         "7\t2\t*\t*\t*\troot\t/bin/a\\b\n"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kCrontab, c.file);
        TARVSCHEDULE s;
        memset(&s, 0, sizeof(s));
        ASSERT_EQ(TARVScheduleGet(c.key, &s), 1);
        EXPECT_STREQ(s.command, c.command);
        ASSERT_EQ(TARVScheduleSetNoHup(&s, 0), 0);
        EXPECT_EQ(ReadFile(kCrontab), c.rewritten);
        // Read again, and removed by the same key.
        TARVSCHEDULE again;
        memset(&again, 0, sizeof(again));
        ASSERT_EQ(TARVScheduleGet(c.key, &again), 1);
        EXPECT_STREQ(again.command, c.command);
        EXPECT_EQ(again.weekdays, s.weekdays);
        EXPECT_EQ(TARVScheduleRemoveNoHup(c.key), 0);
        EXPECT_EQ(TARVScheduleGet(c.key, &again), 0);
    }
}

}  // namespace
