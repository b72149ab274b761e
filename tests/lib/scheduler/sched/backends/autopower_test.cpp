// The power-schedule backend over the real power schedule file, crontab and alarm code,
// with a fake board device behind the platform layer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sched_parm.h"
#include "../power/power_fake_board.h"
#include "crond_stand_in.h"
#include "sched_backend_test_util.h"
#include "tarv/error.h"
#include "tarv/power.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"
#include "tarv_test.h"

using namespace schedtest;
using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

// Several tests create a directory under this name, which makes reading the schedule fail whatever
// user runs the test.
const char kConf[] = "/etc/power_sched.conf";
const char kCheck[] = "/usr/tarv/bin/tarv_poweroff_feasible_check";
// The end of a crontab line, after its five time fields: user and command, separated by tabs as
// the backend writes them.
const std::string kCheckLine = std::string("\troot\t") + kCheck;

TARV_POWER_SCHED Entry(int enabled, int mask, int hour, int minute)
{
    return {static_cast<int8_t>(enabled), static_cast<int8_t>(mask), static_cast<int8_t>(hour),
            static_cast<int8_t>(minute)};
}

// The number that stands for an entry in the file, one byte per field. For an enabled daily entry
// at 23:05 it is 16777216 + 8323072 + 5888 + 5 = 25106181. The fields must not be negative, or
// they would spill into their neighbours.
std::string Packed(const TARV_POWER_SCHED &e)
{
    return std::to_string((e.enabled << 24) | (e.weekmask << 16) | (e.hour << 8) | e.minute);
}

// A file with both lists.
void WriteConf(const std::vector<TARV_POWER_SCHED> &on, const std::vector<TARV_POWER_SCHED> &off)
{
    std::string text = "[Power On schedule]\n";
    for (const auto &e : on)
        text += Packed(e) + "\n";
    text += "[Power Off schedule]\n";
    for (const auto &e : off)
        text += Packed(e) + "\n";
    WriteFile(kConf, text);
}

// A read error gives an empty list here, so an empty result alone does not prove that the file was
// readable.
std::vector<TARV_POWER_SCHED> List(int kind)
{
    std::vector<TARV_POWER_SCHED> v(TARV_POWER_SCHED_MAX);
    const int n = TARVAutoPowerConfGet(kind, TARV_POWER_SCHED_MAX, v.data());
    v.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return v;
}

// A power task as the scheduler's callers make one: the defaults, then the form's fields.
TaskPtr PowerTask(const char *args, const char *week, int hour, int minute, bool enabled = true)
{
    // The defaults have to come first, since they would overwrite the fields set after them, such
    // as the week and the state.
    TaskPtr t = ZeroTask();
    EXPECT_EQ(0, tarvautopower_get_default(t.get()));
    snprintf(t->szAppArgs, sizeof(t->szAppArgs), "%s", args);
    snprintf(t->szWeek, sizeof(t->szWeek), "%s", week);
    t->runHour = static_cast<uint32_t>(hour);
    t->runMin = static_cast<uint32_t>(minute);
    t->state = enabled ? TARV_SCHED_STATE_ENABLED : TARV_SCHED_STATE_DISABLED;
    return t;
}

// Counts every line that mentions the check's path, so a crontab comment naming it would count
// too.
int CheckLines(const std::string &crontab)
{
    int n = 0;
    for (const std::string &line : Lines(crontab))
        n += line.find(kCheck) != std::string::npos ? 1 : 0;
    return n;
}

// Each test gets a newly installed board and an empty log, so requests and messages found by a
// test are its own. The platform pointer is reset afterwards because the converter tests below run
// without this fixture.
class Autopower : public ::testing::Test {
protected:
    void SetUp() override
    {
        powertest::InstallBoard();
        tarvtest::SyslogClear();
    }
    void TearDown() override { TARVPlatformSet(nullptr); }
};

TEST_F(Autopower, IdsEncodeTheWholeEntry)
{
    // An id reads as decimal digits: one for list and state, three for the week mask, two each for
    // hour and minute. The first digit is 6 plus 1 if enabled plus 2 for the power-off list, so an
    // enabled power-off entry with mask 127 at 23:05 is 9 127 23 05. Any change to an entry
    // therefore changes its id.
    const struct {
        TARV_POWER_SCHED entry;
        int off;
        int32_t id;
    } cases[] = {
        {Entry(1, 0x22, 7, 30), 0, 70340730},   // Monday and Friday 07:30
        {Entry(0, 0x22, 7, 30), 0, 60340730},
        {Entry(1, 127, 23, 5), 1, 91272305},    // daily 23:05
        {Entry(0, 1, 0, 0), 1, 80010000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.id, tarvautopower_get_from_psched(&c.entry, c.off));
        EXPECT_EQ(1, tarvautopower_owns_id(c.id));
        // The odd starting values show that decoding writes every field, zeros included.
        TARV_POWER_SCHED back = Entry(9, 9, 9, 9);
        int off = -1;
        ASSERT_EQ(1, tarvautopower_psched_from_id(c.id, &back, &off));
        EXPECT_EQ(0, memcmp(&c.entry, &back, sizeof(back)));
        EXPECT_EQ(c.off, off);
    }

    // Ids of other backends are neither owned nor looked for: the file is never read.
    ASSERT_EQ(0, mkdir(kConf, 0755));
    for (int32_t id : {5000000, 100000000, 59999999, -70340730}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(0, tarvautopower_owns_id(id));
        TARV_POWER_SCHED e = Entry(9, 9, 9, 9);
        int off = -1;
        EXPECT_EQ(0, tarvautopower_psched_from_id(id, &e, &off));
        TaskPtr t = ZeroTask();
        EXPECT_EQ(0, tarvautopower_get_by_id(id, t.get()));
        // The backend is filled in even though no task was found.
        EXPECT_EQ(TARV_SCHED_BACKEND_TARVAUTOPOWER, t->backend);
    }
    TaskPtr t = ZeroTask();
    EXPECT_EQ(-1, tarvautopower_get_by_id(70340730, t.get()));
    EXPECT_TRUE(SyslogContains("Get auto poweron conf failed. [0x0900"));
}

TEST_F(Autopower, DefaultsComeFromTheParameterTable)
{
    TaskPtr t = ZeroTask();
    t->backend = 77;
    snprintf(t->szNextTriggerTime, sizeof(t->szNextTriggerTime), "kept");
    ASSERT_EQ(0, tarvautopower_get_default(t.get()));
    // Defaults belong to no stored entry, so the id is -1 until the task is created.
    EXPECT_EQ(-1, t->id);
    EXPECT_STREQ("Power", t->szName);
    EXPECT_STREQ("#schedule:power_on_off#", t->szAppName);
    EXPECT_STREQ("1111111", t->szWeek);
    EXPECT_STREQ("TARV.QMX.TaskScheduler.EditDialog", t->szEditDialog);
    EXPECT_EQ(TARV_SCHED_STATE_ENABLED, t->state);
    EXPECT_EQ(TARV_SCHED_TYPE_DAILY, t->type);
    EXPECT_EQ(0u, t->startYear);
    EXPECT_EQ(0, t->blCanRunTaskSameTime);
    EXPECT_EQ(1, t->blCanEditName);
    EXPECT_EQ(1, t->blCanRunFromUI);
    // The rows kept out of the hash are left alone.
    EXPECT_EQ(77, t->backend);
    EXPECT_STREQ("kept", t->szNextTriggerTime);
}

TEST_F(Autopower, ListsBothListsBehindTheCallersTasks)
{
    WriteConf({Entry(1, 0x22, 7, 30), Entry(0, 0x01, 6, 0)}, {Entry(1, 127, 23, 5), Entry(0, 0x40, 22, 15)});
    // The caller's own task stays at the head and is not counted in the result of 4.
    TARV_SCHED_TASK *list = ZeroTask().release();
    list->id = 1;
    ASSERT_EQ(4, tarvautopower_list(&list, nullptr));
    // The order is what results from putting each task directly behind the head, taking power-on 0
    // and 1 first and then power-off 0 and 1: the last one added comes first.
    EXPECT_EQ((std::vector<int32_t>{1, 80642215, 91272305, 60010600, 70340730}), Ids(list));
    std::vector<std::string> names;
    for (const TARV_SCHED_TASK *t = list->next; t != nullptr; t = t->next)
        names.push_back(t->szName);
    EXPECT_EQ((std::vector<std::string>{"PowerOff task 1", "PowerOff task 0", "PowerOn task 1", "PowerOn task 0"}),
              names);

    const TARV_SCHED_TASK *on0 = list->next->next->next->next;
    EXPECT_EQ(TARV_SCHED_TYPE_WEEKLY, on0->type);
    // Bit 0 of the mask is Sunday and the first character of the string. Mask 0x22 has bits 1 and
    // 5 set, Monday and Friday, which gives "0100010".
    EXPECT_STREQ("0100010", on0->szWeek);
    EXPECT_STREQ("poweron", on0->szAppArgs);
    EXPECT_STREQ("#schedule:power_on#", on0->szAction);
    EXPECT_STREQ("TARV.QMX.TaskScheduler.AutoPower", on0->szApp);
    // Switching on cannot be started by a running machine's user interface, so only the power-off
    // tasks carry this flag.
    EXPECT_EQ(0, on0->blCanRunFromUI);
    EXPECT_EQ(0, on0->blCanEditName);
    EXPECT_EQ(7u, on0->runHour);
    EXPECT_EQ(7u, on0->lastWorkHour);
    EXPECT_EQ(30u, on0->runMin);
    EXPECT_EQ(TARV_SCHED_BACKEND_TARVAUTOPOWER, on0->backend);
    const TARV_SCHED_TASK *off0 = list->next->next;
    // Mask 127 covers all seven days, which makes the task daily; a smaller mask makes it weekly.
    EXPECT_EQ(TARV_SCHED_TYPE_DAILY, off0->type);
    EXPECT_EQ(1, off0->blCanRunFromUI);
    EXPECT_STREQ("#schedule:power_off#", off0->szAction);
    EXPECT_STRNE("", off0->szNextTriggerTime);
    TARVSchedTaskListFree(&list);

    TaskPtr got = ZeroTask();
    ASSERT_EQ(1, tarvautopower_get_by_id(80642215, got.get()));
    // The number is the entry's index within its own list. Looking up by id words the name
    // differently from the listing, which gives "PowerOff task 1" for the same entry.
    EXPECT_STREQ("Poweroff 1", got->szName);
    EXPECT_EQ(80642215, got->id);
    EXPECT_EQ(TARV_SCHED_STATE_DISABLED, got->state);
    EXPECT_STREQ("0000001", got->szWeek);
    // One minute off makes a well-formed id that no entry has. That is 0, not found, as opposed to
    // -1 for an unreadable file.
    EXPECT_EQ(0, tarvautopower_get_by_id(91272306, got.get()));

    // Rejected tasks are freed (the leak checker sees to that); an empty result leaves the
    // caller's list alone.
    TARV_SCHED_TASK *offOnly = nullptr;
    // A task is kept when the filter returns non-zero, and the result counts only the kept ones.
    ASSERT_EQ(2, tarvautopower_list(&offOnly, [](TARV_SCHED_TASK *t) { return t->blCanRunFromUI; }));
    EXPECT_EQ((std::vector<int32_t>{80642215, 91272305}), Ids(offOnly));
    TARVSchedTaskListFree(&offOnly);
    EXPECT_EQ(0, tarvautopower_list(&offOnly, [](TARV_SCHED_TASK *) { return 0; }));
    EXPECT_EQ(nullptr, offOnly);

    // A hand-written file with one list only lists that one.
    WriteFile(kConf, "[Power Off schedule]\n" + Packed(Entry(1, 127, 23, 5)) + "\n");
    ASSERT_EQ(1, tarvautopower_list(&offOnly, nullptr));
    TARVSchedTaskListFree(&offOnly);
    ASSERT_EQ(0, unlink(kConf));
    ASSERT_EQ(0, mkdir(kConf, 0755));
    // A failed read is reported as -1 and leaves the list null, so there is nothing to free.
    EXPECT_EQ(-1, tarvautopower_list(&offOnly, nullptr));
    EXPECT_EQ(nullptr, offOnly);
}

class AutopowerPidNs : public Autopower {
protected:
    void SetUp() override
    {
        Autopower::SetUp();
        // In kill(), 0 means the caller's process group and -1 every process it may signal, so a
        // bad pid must end the test before the pid file is written.
        ASSERT_GT(crond_.pid(), 1);
        WriteFile("/var/run/crond.pid", std::to_string(crond_.pid()) + "\n");
    }
    tarvtest::Crond crond_;
};

TEST_F(AutopowerPidNs, CreateWritesTheEntryTheCrontabAndTheAlarm)
{
    WriteFile(kCrontab, "SHELL=/bin/sh\n");
    TaskPtr task = PowerTask("poweroff", "1111111", 23, 5);
    // An empty name is replaced by a default one during creation.
    task->szName[0] = '\0';
    ASSERT_EQ(0, tarvautopower_create(task.get()));
    EXPECT_EQ(91272305, task->id);
    EXPECT_STREQ("Power task", task->szName);
    const auto off = List(TARV_POWER_LIST_OFF);
    ASSERT_EQ(1u, off.size());
    const TARV_POWER_SCHED want = Entry(1, 127, 23, 5);
    EXPECT_EQ(0, memcmp(&off[0], &want, sizeof(want)));
    // Cron wants the minute before the hour, so 23:05 becomes "5 23". The line already in the
    // crontab is kept and the new one follows it.
    EXPECT_EQ("SHELL=/bin/sh\n5\t23\t*\t*\t*" + kCheckLine + "\n", ReadFile(kCrontab));
    // The alarm is set again after a change to the power-off list too.
    EXPECT_EQ(1u, powertest::RequestsOf(TARV_IOCTL_POWERON_ALARM).size());
    EXPECT_GE(crond_.Hups(), 1);

    // The same entry again replaces the equal one.
    TaskPtr again = PowerTask("poweroff", "1111111", 23, 5);
    ASSERT_EQ(0, tarvautopower_create(again.get()));
    EXPECT_EQ(1u, List(TARV_POWER_LIST_OFF).size());
    EXPECT_EQ(1, CheckLines(ReadFile(kCrontab)));

    // A power-on task goes to the other list, and to the alarm.
    powertest::TheBoard().requests.clear();
    TaskPtr on = PowerTask("poweron", "0100010", 7, 30);
    ASSERT_EQ(0, tarvautopower_create(on.get()));
    EXPECT_EQ(70340730, on->id);
    EXPECT_EQ(1u, List(TARV_POWER_LIST_ON).size());
    const auto alarms = powertest::RequestsOf(TARV_IOCTL_POWERON_ALARM);
    ASSERT_EQ(1u, alarms.size());
    EXPECT_EQ(1, powertest::AlarmOf(alarms[0]).count);

    // Refused: other app args, a time the file cannot hold, a full list. The file stays.
    const std::string before = ReadFile(kConf);
    TaskPtr other = PowerTask("reboot", "1111111", 1, 0);
    EXPECT_EQ(-1, tarvautopower_create(other.get()));
    EXPECT_TRUE(SyslogContains("Invalid app args for power [reboot]"));
    // Hours run from 0 to 23, so 24 is the first value past the range.
    TaskPtr late = PowerTask("poweroff", "1111111", 24, 0);
    EXPECT_EQ(-1, tarvautopower_create(late.get()));
    EXPECT_EQ(before, ReadFile(kConf));

    std::vector<TARV_POWER_SCHED> full;
    // These entries are disabled and the task created below is enabled. It therefore equals none
    // of them, cannot replace one as the repeated entry above did, and would need a slot of its
    // own.
    for (int i = 0; i < TARV_POWER_SCHED_MAX; ++i)
        full.push_back(Entry(0, 1 + i % 127, i % 24, i % 60));
    WriteConf({}, full);
    const std::string fullText = ReadFile(kConf);
    TaskPtr more = PowerTask("poweroff", "1111111", 23, 59);
    EXPECT_EQ(-1, tarvautopower_create(more.get()));
    EXPECT_EQ(fullText, ReadFile(kConf));
}

TEST_F(AutopowerPidNs, EditKeepsTheListAndDeleteOfAnAbsentIdTouchesNothing)
{
    WriteConf({Entry(1, 0x22, 7, 30)}, {Entry(1, 127, 23, 5)});
    WriteFile(kCrontab, "5\t23\t*\t*\t*" + kCheckLine + "\n");
    TaskPtr task = ZeroTask();
    ASSERT_EQ(1, tarvautopower_get_by_id(70340730, task.get()));
    // The id decides which list is edited, not the arguments: the entry stays among the power-on
    // ones although the task now says "poweroff".
    snprintf(task->szAppArgs, sizeof(task->szAppArgs), "poweroff");
    task->runHour = 8;
    ASSERT_EQ(0, tarvautopower_edit(task.get()));
    EXPECT_EQ(70340730, task->id);  // not the entry's new id
    const auto on = List(TARV_POWER_LIST_ON);
    ASSERT_EQ(1u, on.size());
    EXPECT_EQ(8, on[0].hour);
    EXPECT_EQ(1u, List(TARV_POWER_LIST_OFF).size());

    // The edit has already made board requests; they are dropped so that the emptiness checked
    // below speaks for the two deletes alone.
    powertest::TheBoard().requests.clear();
    crond_.Hups(300);
    const std::string conf = ReadFile(kConf);
    const std::string crontab = ReadFile(kCrontab);
    EXPECT_EQ(0, tarvautopower_delete(70340730));  // that entry is 70340830 now
    // This id lies outside the backend's range; like the outdated one above, it counts as nothing
    // deleted and is no error.
    EXPECT_EQ(0, tarvautopower_delete(42));
    EXPECT_EQ(conf, ReadFile(kConf));
    EXPECT_EQ(crontab, ReadFile(kCrontab));
    EXPECT_TRUE(powertest::TheBoard().requests.empty());
    EXPECT_EQ(0, crond_.Hups(300));

    // The result is 1 for an entry that was removed. Its crontab line goes with it and the alarm
    // is set once more.
    EXPECT_EQ(1, tarvautopower_delete(91272305));
    EXPECT_TRUE(List(TARV_POWER_LIST_OFF).empty());
    EXPECT_EQ(0, CheckLines(ReadFile(kCrontab)));
    EXPECT_EQ(1u, powertest::RequestsOf(TARV_IOCTL_POWERON_ALARM).size());
}

TEST_F(AutopowerPidNs, SyncReplacesEveryLeftoverLine)
{
    // The comment line holds the check's path but runs nothing. It must survive, so matching the
    // path anywhere in a line is not enough to remove it.
    std::string crontab = "SHELL=/bin/sh\n# " + std::string(kCheck) + " runs below\n";
    std::vector<std::string> foreign = {"SHELL=/bin/sh", "# " + std::string(kCheck) + " runs below"};
    for (int i = 0; i < 120; ++i) {
        crontab += std::to_string(i % 60) + "\t1\t*\t*\t*" + kCheckLine + "\n";
        // At i = 0, 40 and 80 another program's job is put between the leftovers, so removal has
        // to work across several separate runs of lines.
        if (i % 40 == 0) {
            const std::string line = "0\t" + std::to_string(i / 40) + "\t*\t*\t*\troot\t/usr/bin/other";
            crontab += line + "\n";
            foreign.push_back(line);
        }
    }
    WriteFile(kCrontab, crontab);
    WriteConf({}, {Entry(1, 0x41, 22, 0), Entry(0, 127, 3, 0), Entry(1, 127, 23, 5)});
    ASSERT_EQ(0, tarvautopower_sync());
    std::vector<std::string> expected = foreign;
    // Mask 0x41 has bits 0 and 6 set, which cron writes as days "0,6". The disabled 03:00 entry
    // gets no line, and mask 127 becomes "*". New lines go to the end in list order.
    expected.push_back("0\t22\t*\t*\t0,6" + kCheckLine);
    expected.push_back("5\t23\t*\t*\t*" + kCheckLine);
    EXPECT_EQ(expected, Lines(ReadFile(kCrontab)));
    EXPECT_GE(crond_.Hups(), 1);
}

TEST_F(Autopower, SyncFailuresAreReported)
{
    // An unreadable list stops before the board and the crontab.
    ASSERT_EQ(0, mkdir(kConf, 0755));
    WriteFile(kCrontab, "5\t23\t*\t*\t*" + kCheckLine + "\n");
    // The schedule is read before anything is changed. If that order were turned round, a read
    // failure would cost the crontab its existing line.
    EXPECT_EQ(-1, tarvautopower_sync());
    EXPECT_TRUE(SyslogContains("set auto poweron failed."));
    EXPECT_TRUE(powertest::TheBoard().requests.empty());
    EXPECT_EQ(1, CheckLines(ReadFile(kCrontab)));

    // A crontab that cannot be rewritten.
    ASSERT_EQ(0, rmdir(kConf));
    WriteConf({}, {Entry(1, 127, 23, 5)});
    ASSERT_EQ(0, unlink(kCrontab.c_str()));
    // A directory cannot be replaced by a rewritten file, so the schedule is read well but the
    // crontab step fails.
    ASSERT_EQ(0, mkdir(kCrontab.c_str(), 0755));
    EXPECT_EQ(-1, tarvautopower_sync());
    EXPECT_TRUE(SyslogContains("Failed to remove line in crontab (0x"));
    EXPECT_TRUE(SyslogContains("Set Power Off Schedule ERROR!"));
}

TEST_F(Autopower, RunAsksTheFeasibilityCheck)
{
    const tarvtest::StandIn check = tarvtest::InstallStandIn(kCheck);
    struct Case {
        const char *what;
        const char *args;
        int status;           // the check's exit status, or -1 for a SIGKILL
        int mode;             // of the check, 0 for no check there
        int code;
        const char *comment;
    };
    // A check that cannot be run fails with the code a shell would give it.
    const Case cases[] = {
        {"power-on task", "poweron", 5, 0755, TARV_SCHED_RUN_DONE, ""},
        {"check says yes", "poweroff", 0, 0755, TARV_SCHED_RUN_DONE, ""},
        {"check says no", "poweroff", 5, 0755, TARV_SCHED_RUN_FAILED, "5"},
        {"check exits 255", "poweroff", 255, 0755, TARV_SCHED_RUN_FAILED, "255"},
        {"check killed", "poweroff", -1, 0755, TARV_SCHED_RUN_SIGNALLED, "9"},
        {"check not executable", "poweroff", 0, 0644, TARV_SCHED_RUN_FAILED, "126"},
        {"check missing", "poweroff", 0, 0, TARV_SCHED_RUN_FAILED, "127"},
    };
    const std::string away = std::string(kCheck) + ".away";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.status < 0)
            check.Script("kill -KILL $$");
        else
            check.Answer("", c.status);
        // The mode is set while the file is still in its place; in the missing case it is renamed
        // only afterwards.
        ASSERT_EQ(0, chmod(kCheck, c.mode != 0 ? c.mode : 0755));
        if (c.mode == 0) {
            ASSERT_EQ(0, rename(kCheck, away.c_str()));
        }
        TaskPtr task = PowerTask(c.args, "1111111", 23, 5);
        // The starting code and the filled comment show that the run writes both, including an
        // empty comment on success.
        int code = -7;
        char comment[8];
        memset(comment, 'x', sizeof(comment));
        // The call itself succeeds in every case; the check's verdict is found only in the code
        // and the comment. For a killed check the comment is the signal number, 9 for SIGKILL, and
        // otherwise the exit status.
        ASSERT_EQ(0, tarvautopower_run(task.get(), &code, comment, sizeof(comment)));
        if (c.mode == 0) {
            ASSERT_EQ(0, rename(away.c_str(), kCheck));
        }
        EXPECT_EQ(c.code, code);
        EXPECT_STREQ(c.comment, comment);
    }
    // Only power-off tasks with an executable check ran it, each without arguments.
    const auto calls = check.Calls();
    // The four are the exits 0, 5 and 255 and the killed one. The power-on task asks nothing, and
    // the check that is not executable or is missing cannot start.
    ASSERT_EQ(4u, calls.size());
    for (const auto &call : calls)
        EXPECT_EQ(std::vector<std::string>{kCheck}, call.argv);

    int code = 0;
    char comment[4];
    TaskPtr task = PowerTask("poweron", "1111111", 1, 1);
    // A comment buffer of size 0 has no room even for the NUL, so it is refused although a
    // power-on task needs no check.
    EXPECT_EQ(-1, tarvautopower_run(task.get(), &code, comment, 0));
    EXPECT_EQ(-1, tarvautopower_run(nullptr, &code, comment, sizeof(comment)));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
}

// The backend's converters behave as the crontab backend's, case by case.
TEST(AutopowerConverters, SameAsTheCrontabBackend)
{
    using tarv::sched::SignedFromHashStr;
    using tarv::sched::SignedToHashStr;
    using tarv::sched::UnsignedFromHashStr;
    using tarv::sched::UnsignedToHashStr;

    // The signed parser stops at the first odd character and still succeeds, so "12x" gives 12,
    // while the unsigned one reports failure. "-5" wraps to 4294967296 - 5 = 4294967291 as
    // unsigned, and 4294967295 is clamped to the largest signed value.
    const struct {
        const char *text;
        int32_t signedValue;
        int signedRc;
        uint32_t unsignedValue;
        int unsignedRc;
    } parse[] = {
        {"12", 12, 0, 12, 0},
        {"12x", 12, 0, 12, -1},
        {"-5", -5, 0, 4294967291u, 0},
        {"", 0, 0, 0, 0},
        {"x", 0, 0, 0, -1},
        {"4294967295", INT32_MAX, 0, 4294967295u, 0},
    };
    for (const auto &c : parse) {
        SCOPED_TRACE(c.text);
        int32_t s1 = 99, s2 = 99;
        EXPECT_EQ(c.signedRc, tarvautopower_long_from_hash_str(&s1, c.text));
        EXPECT_EQ(c.signedRc, SignedFromHashStr(&s2, c.text));
        EXPECT_EQ(c.signedValue, s1);
        EXPECT_EQ(s2, s1);
        uint32_t u1 = 99, u2 = 99;
        TLIBCErrSetCode(0);
        EXPECT_EQ(c.unsignedRc, tarvautopower_ulong_from_hash_str(&u1, c.text));
        if (c.unsignedRc < 0) {
            EXPECT_EQ(TLIB_ERR_BAD_FORMAT, TLIBCErrGet());
        }
        EXPECT_EQ(c.unsignedRc, UnsignedFromHashStr(&u2, c.text));
        // Both backends must leave the same value even after a failure; the value itself is
        // checked only on success.
        EXPECT_EQ(u2, u1);
        if (c.unsignedRc == 0) {
            EXPECT_EQ(c.unsignedValue, u1);
        }
    }

    const struct {
        uint32_t bits;
        const char *asSigned;
        // The same 32 bits are printed both ways, so 0x80000000 is the lowest signed value but
        // 2147483648 as unsigned.
        const char *asUnsigned;
    } format[] = {{5, "5", "5"}, {0xFFFFFFFFu, "-1", "4294967295"}, {0x80000000u, "-2147483648", "2147483648"}};
    for (const auto &c : format) {
        char a[16], b[16];
        ASSERT_EQ(0, tarvautopower_long_to_hash_str(&c.bits, a, sizeof(a)));
        ASSERT_EQ(0, SignedToHashStr(&c.bits, b, sizeof(b)));
        EXPECT_STREQ(c.asSigned, a);
        EXPECT_STREQ(b, a);
        ASSERT_EQ(0, tarvautopower_ulong_to_hash_str(&c.bits, a, sizeof(a)));
        ASSERT_EQ(0, UnsignedToHashStr(&c.bits, b, sizeof(b)));
        EXPECT_STREQ(c.asUnsigned, a);
        EXPECT_STREQ(b, a);
        // Cut to the buffer, as the other backend cuts it.
        ASSERT_EQ(0, tarvautopower_ulong_to_hash_str(&c.bits, a, 3));
        ASSERT_EQ(0, UnsignedToHashStr(&c.bits, b, 3));
        EXPECT_STREQ(b, a);
    }

    // All bits set is -1 to the signed comparison, below 1, but the largest value to the unsigned
    // one, above 1.
    const uint32_t minusOne = 0xFFFFFFFFu, one = 1;
    EXPECT_EQ(-1, tarvautopower_long_cmp(&minusOne, &one));
    EXPECT_EQ(tarv::sched::SignedCompare(&minusOne, &one), tarvautopower_long_cmp(&minusOne, &one));
    EXPECT_EQ(1, tarvautopower_ulong_cmp(&minusOne, &one));
    EXPECT_EQ(tarv::sched::UnsignedCompare(&minusOne, &one), tarvautopower_ulong_cmp(&minusOne, &one));
    EXPECT_EQ(0, tarvautopower_ulong_cmp(&one, &one));

    // NULL arguments are refused by both.
    int32_t v = 0;
    char buf[8];
    for (int rc : {tarvautopower_long_to_hash_str(nullptr, buf, sizeof(buf)),
                   tarvautopower_ulong_to_hash_str(&v, nullptr, 8), tarvautopower_long_from_hash_str(&v, nullptr),
                   tarvautopower_ulong_from_hash_str(nullptr, "1"), SignedToHashStr(nullptr, buf, sizeof(buf)),
                   UnsignedFromHashStr(nullptr, "1")}) {
        EXPECT_EQ(-1, rc);
    }
    TLIBCErrSetCode(0);
    // Here -1 is also the answer for "less", so only the error code tells a null argument from an
    // ordering.
    EXPECT_EQ(-1, tarvautopower_long_cmp(nullptr, &v));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_TRUE(SyslogContains("backends/backend_tarvautopower:"));
}

TEST_F(Autopower, ThroughTheRegistry)
{
    TaskPtr task = ZeroTask();
    // With id -1 there is no id to go by, so the backend field picks whose defaults are loaded.
    task->backend = TARV_SCHED_BACKEND_TARVAUTOPOWER;
    ASSERT_EQ(0, TARVSchedTaskLoad(-1, task.get()));
    EXPECT_STREQ("Power", task->szName);
    EXPECT_STREQ("#schedule:power_on_off#", task->szAppName);

    WriteConf({}, {Entry(1, 127, 23, 5), Entry(0, 0x40, 22, 15)});
    // This task names no backend beforehand; the id's range leads the registry to the right one,
    // which then fills the field in.
    TaskPtr found = ZeroTask();
    ASSERT_EQ(0, TARVSchedTaskGetByID(80642215, found.get()));
    EXPECT_STREQ("Poweroff 1", found->szName);
    EXPECT_EQ(TARV_SCHED_BACKEND_TARVAUTOPOWER, found->backend);
    TaskPtr absent = ZeroTask();
    // The backend answers 0 for an entry that does not exist, and the registry turns that into -1
    // with a not-found code.
    EXPECT_EQ(-1, TARVSchedTaskGetByID(80642216, absent.get()));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());
}

}  // namespace
