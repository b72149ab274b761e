// The steps that rewrite crontab lines and move old schedules into the task scheduler,
// over the real crontab functions, task store and registry, real section files, and a
// stand-in crond that counts hang-ups.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../lib/storage/disk/disk_fixture.h"
#include "../../lib/scheduler/sched/backends/sched_backend_test_util.h"
#include "crond_stand_in.h"
#include "tarv/crontab.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/platform.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"
#include "tarv_test.h"
#include "updater/config_steps.h"

namespace {

using schedtest::kCrontab;
using schedtest::kKept;
using schedtest::SectionNames;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

// Each line of this list holds a disk, a test kind, a hexadecimal weekday mask and a start time,
// split by tabs. The step under test deletes the file once it has worked through the list, so its
// absence stands for finished work.
constexpr char kSmartTasks[] = "/usr/tarv/etc/smarttasks.info";

// Tells whether a file was replaced: a new file renamed into place brings another inode number,
// even with the same text. A write into the existing file keeps the number, so this does not show
// one. A path that cannot be read gives 0.
ino_t Inode(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A read-only bind mount over a file, undone when the object goes.
class ReadOnly {
public:
    explicit ReadOnly(const std::string &path) : path_(path)
    {
        // Two calls are needed because the kernel ignores MS_RDONLY while it creates a bind mount;
        // the remount then applies it. The file is now a mount point as well, so renaming a new
        // file over it fails just as writing into it does.
        ok_ = mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
              mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // MNT_DETACH takes the mount away even while the file is still open somewhere. If the
    // constructor could not mount, this call fails without effect and the result is ignored.
    ~ReadOnly() { umount2(path_.c_str(), MNT_DETACH); }
    // A test has to assert this before it goes on: if the mount failed, the file would still be
    // writable and the failure path would not be reached.
    bool ok() const { return ok_; }

private:
    std::string path_;
    bool ok_ = false;
};

// A stored task, or a zeroed record when there is none.
schedtest::TaskPtr Task(int32_t id)
{
    schedtest::TaskPtr t = schedtest::ZeroTask();
    // Callers dereference the result without a check, so a failed load yields a record they can
    // still read. The id -99 sets it apart from a stored task.
    if (TARVSchedTaskLoad(id, t.get()) < 0)
        t->id = -99;
    return t;
}

// ---- The crontab filter ----

const char kCrontabFixture[] =
    "SHELL=/bin/sh\n"
    "# m h dom mon dow user command\n"
    "0\t3\t*\t*\t*\troot\t/usr/bin/vacuumdb -a -z\n"
    "5\t4\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n"
    "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n"
    "6\t4\t*\t*\t*\troot\t/bin/rm -f /var/log/*Xhtml\n"
    "7\t4\t*\t*\t*\troot\t/bin/rm -f /var/log/a.html\n"
    "20\t4\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=1\n";

// The second pattern is a regular expression, "\*.html": a literal star, any one character, then
// "html". It therefore matches both "*.html" and "*Xhtml", while "a.html" has no star and stays.
// With the vacuumdb line, three of the eight lines go.
TEST(CrondConf, DropsExactlyTheOldMaintenanceLines)
{
    // Mode 0640 and group 7 are unlikely defaults, so a replacement that forgets to carry over the
    // old file's mode or group fails the checks below.
    WriteFile(kCrontab, kCrontabFixture, 0640, 0, 7);
    WriteFile("/etc/victim", "precious\n");
    // A link waits at a fixed temporary name. A rewrite that opened this name for writing would
    // follow the link and overwrite /etc/victim.
    ASSERT_EQ(symlink("/etc/victim", "/tmp/crontab_tmp"), 0);

    EXPECT_EQ(UpdateCrondConf(), 0);
    EXPECT_EQ(ReadFile(kCrontab),
              "SHELL=/bin/sh\n"
              "# m h dom mon dow user command\n"
              "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n"
              "7\t4\t*\t*\t*\troot\t/bin/rm -f /var/log/a.html\n"
              "20\t4\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=1\n");
    struct stat st {};
    ASSERT_EQ(stat(kCrontab.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 7u);
    // The planted link is neither followed nor replaced.
    EXPECT_EQ(ReadFile("/etc/victim"), "precious\n");
    ASSERT_EQ(lstat("/tmp/crontab_tmp", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // Nothing left to drop: the crontab is not rewritten.
    const ino_t before = Inode(kCrontab);
    EXPECT_EQ(UpdateCrondConf(), 0);
    EXPECT_EQ(Inode(kCrontab), before);
}

TEST(CrondConf, ACrontabThatCannotBeReplacedStaysIntact)
{
    WriteFile(kCrontab, kCrontabFixture);
    ReadOnly ro(kCrontab);
    ASSERT_TRUE(ro.ok());
    tarvtest::SyslogClear();
    // The step returns 0 although nothing could be removed: here a failure is only logged, unlike
    // in the power-off and auto-update steps, which return -1.
    EXPECT_EQ(UpdateCrondConf(), 0);
    EXPECT_EQ(ReadFile(kCrontab), kCrontabFixture);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to remove vacuumdb from crontab."));
    // The second message shows that the step goes on to the next pattern after the first removal
    // has failed. The backslash is part of the logged text.
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to remove \"rm -f /var/log/\\*.html\" from crontab."));
}

// ---- Power-off and update schedules ----

class CrontabStepsPidNs : public ::testing::Test {
protected:
    void SetUp() override { WriteFile("/var/run/crond.pid", std::to_string(crond_.pid()) + "\n"); }
    tarvtest::Crond crond_;
};

TEST_F(CrontabStepsPidNs, PoweroffLinesRunTheFeasibilityCheckAtTheirTimes)
{
    WriteFile(kCrontab, "0\t23\t*\t*\t1,2,3,4,5\troot\t/sbin/poweroff\n"
                        "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n"
                        "30\t1\t*\t*\t0,6\troot\t/sbin/poweroff\n");
    EXPECT_EQ(UpdatePoweroffSchedule(), 0);
    // Changed lines move behind the kept ones but stay in their own order, and each takes its
    // minute, hour and weekdays along.
    EXPECT_EQ(ReadFile(kCrontab), "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n"
                                  "0\t23\t*\t*\t1,2,3,4,5\troot\t/usr/tarv/bin/tarv_poweroff_feasible_check\n"
                                  "30\t1\t*\t*\t0,6\troot\t/usr/tarv/bin/tarv_poweroff_feasible_check\n");
    // This step changes the crontab without a hang-up to crond; the auto-update step below does
    // send one.
    EXPECT_EQ(crond_.Hups(300), 0);

    // Again: nothing to change.
    const std::string after = ReadFile(kCrontab);
    EXPECT_EQ(UpdatePoweroffSchedule(), 0);
    EXPECT_EQ(ReadFile(kCrontab), after);
}

TEST_F(CrontabStepsPidNs, PoweroffStopsWhenTheCrontabCannotBeChanged)
{
    const std::string before = "0\t23\t*\t*\t*\troot\t/sbin/poweroff\n";
    WriteFile(kCrontab, before);
    ReadOnly ro(kCrontab);
    ASSERT_TRUE(ro.ok());
    // The step reports the failure and the old line survives, so the power-off schedule is not
    // lost.
    EXPECT_EQ(UpdatePoweroffSchedule(), -1);
    EXPECT_EQ(ReadFile(kCrontab), before);
}

TEST_F(CrontabStepsPidNs, AutoUpdateMovesToTheUpgradeTool)
{
    WriteFile(kCrontab, "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n"
                        "30\t4\t*\t*\t1,5\troot\t/usr/tarv/bin/autoupdate.php\n");
    EXPECT_EQ(UpdateAutoUpdateSchedule(), 0);
    const std::string after = "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n"
                              "30\t4\t*\t*\t1,5\troot\t/usr/tarv/sbin/tarvupgrade --fetch-all\n";
    EXPECT_EQ(ReadFile(kCrontab), after);
    EXPECT_GE(crond_.Hups(), 1);

    // Text alone would not reveal a needless rewrite with equal content, so the inode is compared
    // too.
    const ino_t inode = Inode(kCrontab);
    EXPECT_EQ(UpdateAutoUpdateSchedule(), 0);
    EXPECT_EQ(ReadFile(kCrontab), after);
    EXPECT_EQ(Inode(kCrontab), inode);

    // A write that fails keeps the old schedule.
    const std::string old = "30\t4\t*\t*\t1,5\troot\t/usr/tarv/bin/autoupdate.php\n";
    WriteFile(kCrontab, old);
    ReadOnly ro(kCrontab);
    ASSERT_TRUE(ro.ok());
    EXPECT_EQ(UpdateAutoUpdateSchedule(), -1);
    EXPECT_EQ(ReadFile(kCrontab), old);
}

// ---- S.M.A.R.T. tests ----

class SmartTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        disktest::WriteDefaults();
        eboxtest::MountScsiHostTree();
        // The unit's disks are numbered by their place in this list, so sdgb becomes disk 2 of the
        // unit in the task names below.
        disktest::EunitHost(3, "/dev/sdga,/dev/sdgb");
        eboxtest::InstallBoard(1);
        tarvtest::MakeDirs("/usr/tarv/etc");
        // The times here differ from those in the lists the tests write: old lines are removed
        // because they run smartctl, not because they match a schedule.
        WriteFile(kCrontab, "0\t3\t*\t*\t*\troot\t/usr/tarv/bin/smartctl -t short /dev/sda\n"
                            "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n"
                            "0\t5\t*\t*\t0\troot\t/usr/tarv/bin/smartctl -t long /dev/sdb\n");
    }
    void TearDown() override { TARVPlatformSet(nullptr); }
    // A plain search is enough because the new tasks run tarv_smart_test, whose name does not
    // contain "smartctl".
    static bool SmartctlLinesLeft() { return ReadFile(kCrontab).find("smartctl") != std::string::npos; }
};

TEST_F(SmartTasks, EachLineBecomesATask)
{
    // The disks cover the ways a task is named: sda and sdb as numbered internal disks, sdgb as a
    // disk of the expansion unit, and sdf, which the unit does not list, as eSata.
    WriteFile(kSmartTasks, "sda\tquick\t7f\t3:30\n"
                           "sdb\textend\t29\t23:05\n"
                           "sdgb\tquick\t1\t1:00\n"
                           "sdf\tquick\t2\t2:00\n");
    ASSERT_EQ(UpdateSmartTasksToScheduler(), 0);
    EXPECT_EQ(SectionNames(kKept), (std::vector<std::string>{"1", "2", "3", "4"}));

    schedtest::TaskPtr t = Task(1);
    EXPECT_STREQ(t->szName, "Test on disk 1");
    // The mask 7f sets all seven day bits, which makes the task daily; a mask with fewer days
    // makes it weekly, as in task 2.
    EXPECT_EQ(t->type, TARV_SCHED_TYPE_DAILY);
    EXPECT_STREQ(t->szWeek, "1111111");
    EXPECT_EQ(t->runHour, 3u);
    EXPECT_EQ(t->runMin, 30u);
    // With no repeat, the last working hour equals the start hour, so the task runs once on its
    // day.
    EXPECT_EQ(t->lastWorkHour, 3u);
    EXPECT_EQ(t->repeatHour, 0u);
    EXPECT_EQ(t->state, TARV_SCHED_STATE_ENABLED);
    EXPECT_EQ(t->owner, 0u);
    EXPECT_STREQ(t->szCmd, "/usr/tarv/bin/tarv_smart_test --type=quick --disk=sel sda");
    EXPECT_STREQ(t->szAppArgs, "{\"selected_disks\":\"sda\",\"test_range\":\"sel\",\"test_style\":\"quick\"}");
    // The quotation marks belong to the stored value here; the backup tasks store their action
    // without them.
    EXPECT_STREQ(t->szAction, "\"#smart:smart_desc_quick_sel#\"");
    EXPECT_STREQ(t->szApp, "TARV.QMX.TaskScheduler.SMART");
    EXPECT_STREQ(t->szAppName, "#smart:smart_toolbar_smart_test#");
    EXPECT_EQ(t->blSimpleEditForm, 0);
    EXPECT_EQ(t->blCanEditName, 1);
    EXPECT_EQ(t->blCanEditOwner, 0);
    EXPECT_EQ(t->blCanRunAppSameTime, 1);
    EXPECT_EQ(t->blCanRunFromUI, 1);
    EXPECT_EQ(t->blListable, 1);

    t = Task(2);
    EXPECT_STREQ(t->szName, "Test on disk 2");
    EXPECT_EQ(t->type, TARV_SCHED_TYPE_WEEKLY);
    // Bit n of the mask becomes character n of the week string. 0x29 is 32 + 8 + 1, so bits 0, 3
    // and 5 are set, giving "1001010".
    EXPECT_STREQ(t->szWeek, "1001010");
    EXPECT_EQ(t->runHour, 23u);
    EXPECT_EQ(t->runMin, 5u);
    EXPECT_STREQ(t->szAction, "\"#smart:smart_desc_extend_sel#\"");

    EXPECT_STREQ(Task(3)->szName, "Test on EX1230-1 disk 2");
    EXPECT_STREQ(Task(4)->szName, "Test on eSata");

    EXPECT_FALSE(tarvtest::Exists(kSmartTasks));
    EXPECT_EQ(ReadFile(kCrontab).find("smartctl"), std::string::npos);
    EXPECT_NE(ReadFile(kCrontab).find("/usr/bin/keep-me"), std::string::npos);
}

TEST_F(SmartTasks, LinesThatAreNoScheduleAreSkipped)
{
    WriteFile(kSmartTasks, "sda;id\tquick\t7f\t3:30\n"
                           "sdb\tquick\n"
                           "sda\tquick\t7f\t4:15\n" +
                               std::string(40, 'd') + "\tquick\t7f\t3:30\n"
                           "sdc\t$(reboot)\t7f\t3:30\n"
                           "sdc\tquick\t7f\t5:00\n");
    tarvtest::SyslogClear();
    ASSERT_EQ(UpdateSmartTasksToScheduler(), 0);
    EXPECT_EQ(SectionNames(kKept), (std::vector<std::string>{"1", "2"}));
    EXPECT_STREQ(Task(1)->szCmd, "/usr/tarv/bin/tarv_smart_test --type=quick --disk=sel sda");
    EXPECT_EQ(Task(1)->runMin, 15u);
    EXPECT_STREQ(Task(2)->szCmd, "/usr/tarv/bin/tarv_smart_test --type=quick --disk=sel sdc");
    EXPECT_TRUE(tarvtest::SyslogContains("Skip line 1 of /usr/tarv/etc/smarttasks.info"));
    EXPECT_TRUE(tarvtest::SyslogContains("Skip line 5 of /usr/tarv/etc/smarttasks.info"));
    // A skipped line does not count as a failure, so the list still goes and the next run does not
    // meet the same line again.
    EXPECT_FALSE(tarvtest::Exists(kSmartTasks));
}

TEST_F(SmartTasks, EmptyListMakesNoTask)
{
    WriteFile(kSmartTasks, "");
    ASSERT_EQ(UpdateSmartTasksToScheduler(), 0);
    EXPECT_TRUE(SectionNames(kKept).empty());
    // An empty list still counts as a list to move: no test is wanted, so the old crontab lines go
    // with it.
    EXPECT_FALSE(SmartctlLinesLeft());
    EXPECT_FALSE(tarvtest::Exists(kSmartTasks));

    // No list at all: nothing to do.
    EXPECT_EQ(UpdateSmartTasksToScheduler(), 0);
}

// The task store's kept copy becomes unwritable when the expansion unit of the third line
// is first asked about, so that exactly the third save fails.
bool g_sabotaged = false;
int SabotagingBoardIoctl(int fd, unsigned long request, void *arg)
{
    // The flag limits this to one mount. Further calls would stack more mounts than the test's
    // single umount2 removes, and the second run, which asks about the same unit again, would fail
    // too.
    if (!g_sabotaged) {
        g_sabotaged = true;
        mount(kKept.c_str(), kKept.c_str(), nullptr, MS_BIND, nullptr);
        mount(nullptr, kKept.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
    }
    // The question itself is still answered, so the save is what fails and not the naming of the
    // disk.
    return eboxtest::FakeBoardIoctl(fd, request, arg);
}

TEST_F(SmartTasks, AFailedSaveLeavesTheRestForTheNextRun)
{
    // Copying the installed platform and swapping one function keeps the rest of the fake board in
    // place.
    TARV_PLATFORM board = *TARVPlatformGet();
    board.boardIoctl = SabotagingBoardIoctl;
    TARVPlatformSet(&board);
    WriteFile(kSmartTasks, "sda\tquick\t7f\t3:30\n"
                           "sdb\tquick\t7f\t3:40\n"
                           "sdga\tquick\t7f\t3:50\n"
                           "sdc\tquick\t7f\t4:00\n");
    EXPECT_EQ(UpdateSmartTasksToScheduler(), -1);
    ASSERT_TRUE(g_sabotaged) << "the fixture did not reach the third line";
    umount2(kKept.c_str(), MNT_DETACH);
    EXPECT_EQ(SectionNames(kKept), (std::vector<std::string>{"1", "2"}));
    // A line leaves the list once its task is saved. The two saved ones are gone and the failed
    // one is first, so the next run makes no duplicates.
    EXPECT_EQ(ReadFile(kSmartTasks), "sdga\tquick\t7f\t3:50\nsdc\tquick\t7f\t4:00\n");
    // The old crontab lines stay until the whole list has been moved, so tests that have no task
    // yet keep running.
    EXPECT_TRUE(SmartctlLinesLeft());

    EXPECT_EQ(UpdateSmartTasksToScheduler(), 0);
    EXPECT_EQ(SectionNames(kKept), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_STREQ(Task(3)->szCmd, "/usr/tarv/bin/tarv_smart_test --type=quick --disk=sel sdga");
    EXPECT_STREQ(Task(4)->szCmd, "/usr/tarv/bin/tarv_smart_test --type=quick --disk=sel sdc");
    EXPECT_FALSE(tarvtest::Exists(kSmartTasks));
    EXPECT_FALSE(SmartctlLinesLeft());
}

// ---- Backup schedules ----

constexpr char kLocalConf[] = "/etc/tarvlocalbkp.conf";
constexpr char kLunConf[] = "/usr/tarv/etc/lunbkp/lunbkptask.conf";

class BackupSched : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/tmp/lock");
        tarvtest::MakeDirs("/usr/tarv/etc/lunbkp");
        WriteFile(kCrontab, "");
    }
};

TEST_F(BackupSched, ScheduledBackupsBecomeTasks)
{
    // The section [weekend] has no crontab line, so it gets no task; the other three get ids in
    // the order in which their files and sections are read.
    WriteFile(kLocalConf, "[daily]\n\tsrc=\"docs\"\n[weekend]\n\tsrc=\"music\"\n");
    WriteFile(kLunConf, "[lunNet]\n\tlunname=\"lun1\"\n\tbkp_ip=\"10.0.0.2\"\n\tdest_type=\"2\"\n"
                        "[lunLocal]\n\tlunname=\"lun2\"\n");
    WriteFile(kCrontab, "0\t2\t*\t*\t1\troot\t/usr/tarv/bin/tarvlocalbkp -a \"daily\"\n"
                        "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n"
                        "15\t1-21/4\t*\t*\t*\troot\t/usr/tarv/bin/tarvlunbkp --eq \"lunNet\"\n"
                        "20\t3\t*\t*\t0,6\troot\t/usr/tarv/bin/tarvlunbkp --eq \"lunLocal\"\n");
    ASSERT_EQ(UpdateBackupSchedToScheduler(), 0);

    EXPECT_EQ(SectionNames(kKept), (std::vector<std::string>{"1", "2", "3"}));
    schedtest::TaskPtr t = Task(1);
    EXPECT_STREQ(t->szName, "daily");
    EXPECT_EQ(t->type, TARV_SCHED_TYPE_WEEKLY);
    // Character 0 stands for cron's day 0, Sunday, so weekday 1 sets the second character.
    EXPECT_STREQ(t->szWeek, "0100000");
    EXPECT_EQ(t->runHour, 2u);
    EXPECT_EQ(t->runMin, 0u);
    EXPECT_STREQ(t->szCmd, "/usr/tarv/bin/tarvlocalbkp -a \"daily\"");
    EXPECT_STREQ(t->szApp, "TARV.QMX.BackupApp.LocalBackup");
    EXPECT_STREQ(t->szAction, "#tree:leaf_usbbkp#");
    EXPECT_STREQ(t->szAppName, "#backup:app_name#");
    EXPECT_EQ(t->state, TARV_SCHED_STATE_ENABLED);
    EXPECT_EQ(t->blCanRunAppSameTime, 1);
    EXPECT_EQ(t->blCanRunTaskSameTime, 1);
    EXPECT_EQ(t->blCanRunFromUI, 0);
    EXPECT_EQ(t->blCanEditName, 0);
    EXPECT_EQ(t->blCanEditOwner, 0);

    t = Task(2);
    EXPECT_STREQ(t->szName, "lunNet");
    EXPECT_STREQ(t->szAction, "#lunbkp:net_lunbkp#");
    // The hour field "1-21/4" splits into start 1, step 4 and end 21: the backup runs at 1, 5, 9,
    // 13, 17 and 21.
    EXPECT_EQ(t->runHour, 1u);
    EXPECT_EQ(t->repeatHour, 4u);
    EXPECT_EQ(t->lastWorkHour, 21u);
    EXPECT_STREQ(t->szWeek, "1111111");
    // A backup that runs on all seven days stays weekly, whereas a S.M.A.R.T. test with a full
    // mask becomes daily.
    EXPECT_EQ(t->type, TARV_SCHED_TYPE_WEEKLY);
    EXPECT_STREQ(Task(3)->szAction, "#lunbkp:local_lunbkp#");
    EXPECT_STREQ(Task(3)->szApp, "TARV.QMX.BackupApp.LUNBackup");

    // An unscheduled backup is marked with -1 instead of being left without the key, so a later
    // run can tell that it was already handled.
    EXPECT_EQ(ReadFile(kLocalConf),
              "[daily]\n\tsrc=\"docs\"\n\tschedule_id=\"1\"\n[weekend]\n\tsrc=\"music\"\n\tschedule_id=\"-1\"\n");
    // An existing "dest_type" is changed where it stands, here from 2 to 1; keys that were absent
    // are added at the end of their section.
    EXPECT_EQ(ReadFile(kLunConf), "[lunNet]\n\tlunname=\"lun1\"\n\tbkp_ip=\"10.0.0.2\"\n\tdest_type=\"1\"\n"
                                  "\tschedule_id=\"2\"\n"
                                  "[lunLocal]\n\tlunname=\"lun2\"\n\tdest_type=\"0\"\n\tschedule_id=\"3\"\n");
    EXPECT_EQ(ReadFile(kCrontab).find("tarvlocalbkp"), std::string::npos);
    EXPECT_EQ(ReadFile(kCrontab).find("tarvlunbkp"), std::string::npos);
    EXPECT_NE(ReadFile(kCrontab).find("/usr/bin/keep-me"), std::string::npos);

    // A second run finds every section converted.
    const std::string local = ReadFile(kLocalConf), lun = ReadFile(kLunConf), kept = ReadFile(kKept),
                      store = ReadFile(schedtest::kStore);
    ASSERT_EQ(UpdateBackupSchedToScheduler(), 0);
    EXPECT_EQ(ReadFile(kLocalConf), local);
    EXPECT_EQ(ReadFile(kLunConf), lun);
    EXPECT_EQ(ReadFile(kKept), kept);
    EXPECT_EQ(ReadFile(schedtest::kStore), store);
}

TEST_F(BackupSched, CommandsAreWrittenAgainIntoTheNamedTasks)
{
    for (int i = 1; i <= 3; ++i) {
        schedtest::TaskPtr t = schedtest::NewTask(("old " + std::to_string(i)).c_str(), "/bin/old");
        t->id = TARV_SCHED_TASK_ID_NEW;
        ASSERT_EQ(TARVSchedTaskSave(t.get()), 0);
    }
    // Only [daily] names a usable task. The ids -1, 0 and "abc" and the absent key must each be
    // passed over without an error and without touching tasks 1 and 2.
    WriteFile(kLocalConf, "[daily]\n\tschedule_id=\"3\"\n[a]\n\tschedule_id=\"-1\"\n[b]\n\tschedule_id=\"0\"\n"
                          "[c]\n\tschedule_id=\"abc\"\n[d]\n\tsrc=\"x\"\n");
    // The text is copied because the record returned by Task is a temporary that does not outlive
    // this statement.
    const std::string before1 = Task(1)->szCmd, before2 = Task(2)->szCmd;
    EXPECT_EQ(UpdateBackupSchedCommand(), 0);
    schedtest::TaskPtr t = Task(3);
    EXPECT_STREQ(t->szCmd, "/usr/tarv/bin/tarvlocalbkp -a \"daily\"");
    EXPECT_EQ(t->blCanRunAppSameTime, 1);
    EXPECT_EQ(t->blCanRunTaskSameTime, 1);
    // The command is built from the section name, but the task's own name is left alone.
    EXPECT_STREQ(t->szName, "old 3");
    EXPECT_EQ(Task(1)->szCmd, before1);
    EXPECT_EQ(Task(2)->szCmd, before2);
    EXPECT_EQ(SectionNames(kKept), (std::vector<std::string>{"1", "2", "3"}));

    // Again: the same command and flags.
    const std::string kept = ReadFile(kKept);
    EXPECT_EQ(UpdateBackupSchedCommand(), 0);
    EXPECT_EQ(ReadFile(kKept), kept);
}

TEST_F(BackupSched, ATaskNameStaysOneArgumentOfItsCommand)
{
    // The name carries quotes, semicolons and spaces. Put between plain double quotes in a shell
    // command, it would end the argument early and run touch as a command of its own.
    const std::string name = "x\"; touch /tmp/p; \"";
    WriteFile(kLocalConf, "[" + name + "]\n\tsrc=\"docs\"\n");
    WriteFile(kCrontab, "0\t2\t*\t*\t1\troot\t/usr/tarv/bin/tarvlocalbkp -a \"" + name + "\"\n");
    ASSERT_EQ(UpdateBackupSchedToScheduler(), 0);
    EXPECT_EQ(ReadFile(kCrontab).find("tarvlocalbkp"), std::string::npos) << "the old line is found and removed";
    ASSERT_EQ(SectionNames(kKept), (std::vector<std::string>{"1"}));

    tarvtest::StandIn tool = tarvtest::InstallStandIn("/usr/tarv/bin/tarvlocalbkp");
    schedtest::TaskPtr t = Task(1);
    int status = 0;
    char comment[16];
    // The stored command is really run, so the quoting is judged by the arguments the tool
    // receives and not by how the text looks.
    ASSERT_EQ(tarvschedule_run(t.get(), &status, comment, sizeof comment), 0);
    EXPECT_EQ(status, TARV_SCHED_RUN_DONE);
    // This has to stop the test on a mismatch, because the next line reads the first call.
    ASSERT_EQ(tool.Calls().size(), 1u);
    EXPECT_EQ(tool.Calls()[0].argv, (std::vector<std::string>{"/usr/tarv/bin/tarvlocalbkp", "-a", name}));
    EXPECT_FALSE(tarvtest::Exists("/tmp/p"));

    // The command written again by the later step is quoted the same way.
    ASSERT_EQ(UpdateBackupSchedCommand(), 0);
    // The record in t was loaded before the rewrite and still holds the first step's command,
    // while Task(1) reads the store again.
    EXPECT_STREQ(Task(1)->szCmd, t->szCmd);
}

}  // namespace
