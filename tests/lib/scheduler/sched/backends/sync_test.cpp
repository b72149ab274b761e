// The crontab backend's lines of "/etc/crontab", and the hang-up of crond after a change,
// with a crond of our own in the test's PID namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "sched_backend_test_util.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"
#include "crond_stand_in.h"
#include "planted.h"
#include "tarv_test.h"

using namespace schedtest;
using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::Crond;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

// The pid namespace test writes a live pid here, then "0", and at last removes the file, to see
// what a sync does in each state.
const char kPidFile[] = "/var/run/crond.pid";
// The tail of a task line, after its five time fields. The leading tab closes the last time field,
// and each expectation adds the id and the newline itself.
const std::string kRunner = "\troot\t/tmp/tarvschedtask --run id=";

// Fixture for tests that put tasks in the store, run a sync and compare the whole crontab. SetUp
// touches neither the store nor the crontab, so a test that loops over cases has to reset both for
// each case.
class TarvscheduleSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/usr/tarv/etc");
        // SyslogContains looks for text anywhere in the log, so a message left by an earlier test
        // could satisfy a check in this one.
        tarvtest::SyslogClear();
    }

    // Stores the task under its id without touching the crontab.
    static void Store(const TARV_SCHED_TASK &task)
    {
        // The write gets a copy, so the caller's const task stays as it was and can still be
        // compared after the call.
        TaskPtr copy = ZeroTask();
        *copy = task;
        // The section write reports success as 1, while tarvschedule_sync and tarvschedule_create
        // report it as 0.
        ASSERT_EQ(1, tarvschedule_section_write(task.id, copy.get()));
    }
};

TEST_F(TarvscheduleSync, TaskLines)
{
    // A case starts from NewTask's defaults, which give a daily run at 2:30, and set changes only
    // what the case is about. The line holds just the five time fields; the loop appends kRunner
    // and the id.
    struct Case {
        const char *name;
        std::function<void(TARV_SCHED_TASK &)> set;
        const char *line;  // NULL: the task gets no line
    };
    const Case cases[] = {
        {"daily at 2:30", [](TARV_SCHED_TASK &) {}, "30\t2\t*\t*\t*"},
        {"weekly on Monday and Friday",
         [](TARV_SCHED_TASK &t) {
             // A character's position in szWeek is crond's day number, with Sunday at 0: "0100010"
             // has its ones at 1 and 5, hence "1,5".
             t.type = TARV_SCHED_TYPE_WEEKLY;
             snprintf(t.szWeek, sizeof(t.szWeek), "0100010");
         },
         "30\t2\t*\t*\t1,5"},
        {"every four hours from 8:15 to 20",
         [](TARV_SCHED_TASK &t) {
             // The last work hour is included: from 8 in steps of 4 the hours are 8, 12, 16 and
             // 20.
             t.runHour = 8;
             t.runMin = 15;
             t.repeatHour = 4;
             t.lastWorkHour = 20;
         },
         "15\t8,12,16,20\t*\t*\t*"},
        {"repeat ending before the run hour",
         [](TARV_SCHED_TASK &t) {
             // An end hour below the run hour does not wrap past midnight. The repeat is dropped
             // and the run hour 23 stands alone.
             t.runHour = 23;
             t.repeatHour = 2;
             t.lastWorkHour = 5;
         },
         "30\t23\t*\t*\t*"},
        {"yearly on 29 February",
         [](TARV_SCHED_TASK &t) {
             t.type = TARV_SCHED_TYPE_YEARLY;
             // A crontab line has no year field, so only the day and the month of the start date
             // show in the expected line.
             t.startYear = 2012;
             t.startMonth = 2;
             t.startDay = 29;
         },
         "30\t2\t29\t2\t*"},
        {"monthly on the 31st",
         [](TARV_SCHED_TASK &t) {
             // A monthly line takes the day alone and leaves the month as "*", so the 31st is
             // written even though some months lack it.
             t.type = TARV_SCHED_TYPE_MONTHLY;
             t.startDay = 31;
         },
         "30\t2\t31\t*\t*"},
        {"once", [](TARV_SCHED_TASK &t) {
             t.type = TARV_SCHED_TYPE_ONCE;
             t.startYear = 2030;
             t.startMonth = 12;
             t.startDay = 24;
         },
         "30\t2\t24\t12\t*"},
        // Stored values crond cannot take never reach it.
        {"last work hour past the day is cut at 23",
         [](TARV_SCHED_TASK &t) {
             // From 20 in steps of 2 come 20 and 22; the next would be 24, which crond's hour
             // field cannot hold.
             t.runHour = 20;
             t.repeatHour = 2;
             t.lastWorkHour = 30;
         },
         "30\t20,22\t*\t*\t*"},
        {"run hour 24", [](TARV_SCHED_TASK &t) { t.runHour = 24; }, nullptr},
        {"run minute 60", [](TARV_SCHED_TASK &t) { t.runMin = 60; }, nullptr},
        {"weekly without a day",
         [](TARV_SCHED_TASK &t) {
             t.type = TARV_SCHED_TYPE_WEEKLY;
             // A week text without a one must not turn into an empty or "*" weekday field, as "*"
             // would run the task daily.
             snprintf(t.szWeek, sizeof(t.szWeek), "0000000");
         },
         nullptr},
        {"once on day 0 (the defaults' date)", [](TARV_SCHED_TASK &t) { t.type = TARV_SCHED_TYPE_ONCE; }, nullptr},
        {"monthly on day 32",
         [](TARV_SCHED_TASK &t) {
             t.type = TARV_SCHED_TYPE_MONTHLY;
             t.startDay = 32;
         },
         nullptr},
        {"yearly in month 13",
         [](TARV_SCHED_TASK &t) {
             t.type = TARV_SCHED_TYPE_YEARLY;
             t.startMonth = 13;
             // The day is made valid here, so the month 13 is the only reason left for the missing
             // line.
             t.startDay = 1;
         },
         nullptr},
        {"disabled", [](TARV_SCHED_TASK &t) { t.state = TARV_SCHED_STATE_DISABLED; }, nullptr},
    };
    // A line for another program, which the sync has to leave in place ahead of the task lines.
    const std::string foreign = "# other jobs\n0\t3\t*\t*\t*\troot\t/usr/bin/other\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(kStore.c_str());
        WriteFile(kCrontab, foreign);
        TaskPtr task = NewTask();
        task->id = 3;
        c.set(*task);
        Store(*task);
        // Cleared after the store write, so that the message checked below can only come from the
        // sync.
        tarvtest::SyslogClear();
        ASSERT_EQ(0, tarvschedule_sync());
        // A task without a line must leave the crontab exactly equal to the foreign text, with no
        // blank or partial line added.
        const std::string expected = c.line != nullptr ? std::string(c.line) + kRunner + "3\n" : "";
        EXPECT_EQ(foreign + expected, ReadFile(kCrontab));
        // A disabled task has no line either, but that is its normal state, so the message is only
        // expected for an enabled task whose time is invalid.
        if (c.line == nullptr && task->state == TARV_SCHED_STATE_ENABLED) {
            EXPECT_TRUE(SyslogContains("Task [3] has no valid run time, so no crontab line"));
        }
    }
}

// Without a crontab the sync fails with an open error and does not make the file. The store is
// independent of that outcome, so a failed create still leaves its task behind.
TEST_F(TarvscheduleSync, MissingCrontabFailsAndIsNotCreated)
{
    unlink(kCrontab.c_str());
    TaskPtr task = NewTask();
    task->id = 1;
    Store(*task);
    EXPECT_EQ(-1, tarvschedule_sync());
    EXPECT_EQ(TLIB_ERR_OPEN, TLIBCErrGet());
    // The match stops inside the logged code, so the digits after this beginning are left open.
    EXPECT_TRUE(SyslogContains("sync task list failed. [0x0900"));
    EXPECT_FALSE(Exists(kCrontab));

    // A create stores the task all the same, and reports the failed sync.
    TaskPtr other = NewTask();
    EXPECT_EQ(-1, tarvschedule_create(other.get()));
    EXPECT_TRUE(SyslogContains("sync crontab failed."));
    // Id 1 is taken by the stored task, so the create gave out 2. A result of -1 therefore does
    // not mean that nothing was stored, and a repeated create would add one more task.
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), SectionNames(kStore));
}

// Each case plants something at the runner's name and syncs once. The name must then hold a
// regular file of root's that others cannot write, and running it must not run the planted
// program. The second part checks the opposite: a proper runner is left alone.
TEST_F(TarvscheduleSync, RootNeverRunsAProgramAnotherUserPutAtTheRunnersName)
{
    // crond runs "/tmp/tarvschedtask" as root: before a line names it, the name is root's.
    const char *kTaskRunner = "/tmp/tarvschedtask";
    // The program's only effect is the mark file, so a missing mark after a run shows that
    // something else was run.
    const std::string program = "#!/bin/sh\ntouch /tmp/ran-as-root\n";
    struct Case {
        const char *what;
        std::function<bool()> plant;
    } cases[] = {
        {"a program of another user's",
         [&] {
             return tarvtest::AsUser(tarvtest::kOtherUid, [&] {
                 WriteFile(kTaskRunner, program, 0755, tarvtest::kOtherUid, tarvtest::kUsersGid);
                 return true;
             });
         }},
        {"another user's link to a program of theirs",
         [&] {
             return tarvtest::AsUser(tarvtest::kOtherUid, [&] {
                 WriteFile("/tmp/theirs", program, 0755, tarvtest::kOtherUid, tarvtest::kUsersGid);
                 return symlink("/tmp/theirs", kTaskRunner) == 0;
             });
         }},
        {"another user's directory", [&] { return tarvtest::PlantAt(kTaskRunner, tarvtest::Plant::kDirectory); }},
        {"root's program that anyone may change",
         [&] {
             WriteFile(kTaskRunner, program, 0777);
             // The umask can strip write bits when a file is created, but chmod is not subject to
             // it, so the file really is open to everyone. Its owner is root, so a check of the
             // owner alone would accept it.
             return chmod(kTaskRunner, 0777) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(kTaskRunner);
        // A mark left by one case would make the next one fail.
        tarvtest::RemoveAll("/tmp/ran-as-root");
        unlink(kStore.c_str());
        WriteFile(kCrontab, "");
        // If nothing was planted, the checks below would prove nothing, so the test stops here.
        ASSERT_TRUE(c.plant());
        TaskPtr task = NewTask();
        task->id = 1;
        Store(*task);
        tarvtest::SyslogClear();
        ASSERT_EQ(0, tarvschedule_sync());
        EXPECT_EQ("30\t2\t*\t*\t*" + kRunner + "1\n", ReadFile(kCrontab));
        EXPECT_TRUE(SyslogContains(std::string(kTaskRunner) + " is "));
        struct stat st {};
        // lstat looks at the name itself. With stat, a link left in place would be followed and
        // its target judged instead.
        ASSERT_EQ(lstat(kTaskRunner, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        // 022 is the write bit for group and others: 0755 gives 0 here, 0777 gives 022.
        EXPECT_EQ(st.st_mode & 022, 0u);
        // What crond runs at the task's time leaves no mark, and the user cannot take the
        // name back in the sticky "/tmp".
        tarvtest::Run({"/bin/sh", "-c", std::string(kTaskRunner) + " --run id=1"});
        EXPECT_FALSE(Exists("/tmp/ran-as-root"));
        EXPECT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [&] {
            return unlink(kTaskRunner) != 0 && rename("/tmp/theirs", kTaskRunner) != 0 &&
                   open(kTaskRunner, O_WRONLY) < 0;
        }));
        tarvtest::RemoveAll("/tmp/theirs");
    }

    // The platform's runner, root's alone, is kept as it is; without a task line nothing
    // is made at the name.
    tarvtest::RemoveAll(kTaskRunner);
    // The store still holds task 1 from the last case, so this sync has a line to write and does
    // look at the runner.
    WriteFile(kTaskRunner, "#!/bin/sh\necho the platform's\n", 0755);
    struct stat before {};
    ASSERT_EQ(lstat(kTaskRunner, &before), 0);
    ASSERT_EQ(0, tarvschedule_sync());
    struct stat after {};
    ASSERT_EQ(lstat(kTaskRunner, &after), 0);
    // The same inode shows that the file was not swapped for a new one, and the content below that
    // it was not rewritten in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadFile(kTaskRunner), "#!/bin/sh\necho the platform's\n");
    tarvtest::RemoveAll(kTaskRunner);
    // With the store gone there is no task and so no line, which leaves no reason to make the
    // runner.
    unlink(kStore.c_str());
    ASSERT_EQ(0, tarvschedule_sync());
    EXPECT_FALSE(Exists(kTaskRunner));
}

// Adds nothing to its base; the suite name of its own lets these tests be selected apart from the
// others.
class TarvscheduleSyncPidNs : public TarvscheduleSync {};

// One crond, store and crontab are carried through all the stages, so their order matters. Each
// Hups call expects only the hang-ups since the call before it.
TEST_F(TarvscheduleSyncPidNs, ForeignLinesStayAndTaskLinesFollowInIdOrder)
{
    Crond crond;
    // For kill, pid 0 means the caller's own process group and 1 is the namespace's init, so
    // neither would do as the crond.
    ASSERT_GT(crond.pid(), 1);
    WriteFile(kPidFile, std::to_string(crond.pid()) + "\n");

    // Foreign lines, a comment, stale task lines between them, and a last line without its
    // newline.
    WriteFile(kCrontab,
              "SHELL=/bin/sh\n"
              "30\t2\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=9\n"
              "# keep this comment\n"
              "0\t1\t*\t*\t0\troot\t/usr/tarv/bin/poweroff\n"
              "5\t5\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=2\n"
              "10\t4\t*\t*\t*\troot\t/usr/bin/last",
              0600, 0, 5);
    // The ids are stored out of order, so the order in the crontab has to come from the sync. The
    // hour equals the id to tell the lines apart: task 5 gives "30\t5".
    for (int id : {7, 2, 4, 5}) {
        TaskPtr task = NewTask();
        task->id = id;
        task->runHour = static_cast<uint32_t>(id);
        if (id == 4)
            task->state = TARV_SCHED_STATE_DISABLED;
        Store(*task);
    }
    ASSERT_EQ(0, tarvschedule_sync());
    // The stale line of id 9 goes although no such task is stored, and that of id 2 is replaced by
    // its current time. The last foreign line gains a newline, or the first task line would be
    // glued to it.
    EXPECT_EQ("SHELL=/bin/sh\n"
              "# keep this comment\n"
              "0\t1\t*\t*\t0\troot\t/usr/tarv/bin/poweroff\n"
              "10\t4\t*\t*\t*\troot\t/usr/bin/last\n"
              "30\t2\t*\t*\t*" + kRunner + "2\n"
              "30\t5\t*\t*\t*" + kRunner + "5\n"
              "30\t7\t*\t*\t*" + kRunner + "7\n",
              ReadFile(kCrontab));
    struct stat st;
    ASSERT_EQ(0, stat(kCrontab.c_str(), &st));
    // The mode and the group 5 given to WriteFile above must survive the rewrite; a new file with
    // default rights would lose them.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(0u, st.st_uid);
    EXPECT_EQ(5u, st.st_gid);
    EXPECT_EQ(1, crond.Hups());

    // A create is one store change and one sync: one hang-up.
    TaskPtr task = NewTask();
    ASSERT_EQ(0, tarvschedule_create(task.get()));
    // Ids 2, 4, 5 and 7 are in use, and the create takes the lowest free one, 1, not 8.
    EXPECT_EQ(1, task->id);
    EXPECT_NE(std::string::npos, ReadFile(kCrontab).find("30\t2\t*\t*\t*" + kRunner + "1\n30\t2\t*\t*\t*" + kRunner + "2\n"));
    EXPECT_EQ(1, crond.Hups());

    // No enabled task left: every task line goes and none comes.
    for (int id : {1, 2, 5, 7}) {
        // Task 4 is disabled already. The others are read back whole first, so that storing them
        // again changes nothing but the state.
        TaskPtr t = ZeroTask();
        ASSERT_EQ(1, tarvschedule_get_by_id(id, t.get()));
        t->state = TARV_SCHED_STATE_DISABLED;
        Store(*t);
    }
    ASSERT_EQ(0, tarvschedule_sync());
    EXPECT_EQ("SHELL=/bin/sh\n"
              "# keep this comment\n"
              "0\t1\t*\t*\t0\troot\t/usr/tarv/bin/poweroff\n"
              "10\t4\t*\t*\t*\troot\t/usr/bin/last\n",
              ReadFile(kCrontab));
    EXPECT_EQ(1, crond.Hups());

    // A crond that cannot be signalled is logged and fails nothing.
    WriteFile(kPidFile, "0\n");
    tarvtest::SyslogClear();
    // The crontab is written by then, so a failed signal does not turn the result into an error.
    EXPECT_EQ(0, tarvschedule_sync());
    EXPECT_TRUE(SyslogContains("Failed to hup crond."));
    EXPECT_EQ(0, crond.Hups(300));

    // No pid file: no signal and nothing logged.
    unlink(kPidFile);
    // Without this the message of the stage before would still be found below.
    tarvtest::SyslogClear();
    EXPECT_EQ(0, tarvschedule_sync());
    EXPECT_FALSE(SyslogContains("Failed to hup crond."));
}

}  // namespace
