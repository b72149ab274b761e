// The backend registry, the task operations that dispatch through it, and the
// "task_scheduler" hook scripts around edits and creates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "backend_registry.h"
#include "sched_backend_test_util.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"
#include "tarv_test.h"

using namespace schedtest;
using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

// ---------------------------------------------------------------------------------------
// The registry with backends of the test's own.

std::vector<std::string> g_calls;

// Records the call and names the row but sets no operation slot. The other init functions that
// need a usable row call this first and then add their slots, so g_calls shows the order in which
// rows were filled.
int InitOk(const char *szName, TARV_SCHED_BACKEND *pBackend)
{
    g_calls.push_back(std::string("init ") + szName);
    snprintf(pBackend->name, sizeof(pBackend->name), "%s", szName);
    return 0;
}

// SetUp puts this back to true before each registry test; a test clears it to let a second pass
// through the same entries succeed.
bool g_failSecond = true;
int InitSecond(const char *szName, TARV_SCHED_BACKEND *pBackend)
{
    g_calls.push_back(std::string("init ") + szName);
    // The slot is set before the failure below, so the failing pass leaves a partly filled row
    // behind for the registry to deal with.
    pBackend->get_default = [](TARV_SCHED_TASK *) { return 0; };
    if (g_failSecond) {
        TLIBCErrSet(TLIB_ERR_FAIL, "registry_test.cpp", 1);
        return -1;
    }
    return 0;
}

// Lookup: "even" owns the even ids and finds every one of them; "all" owns every id,
// finds 5 and fails on 9.
int InitEven(const char *szName, TARV_SCHED_BACKEND *pBackend)
{
    InitOk(szName, pBackend);
    // The lambdas capture nothing, which lets them convert to plain function pointers. State they
    // share with the tests therefore has to live in globals such as g_calls.
    pBackend->owns_id = [](int32_t id) { return id % 2 == 0 ? 1 : 0; };
    pBackend->get_by_id = [](int32_t id, TARV_SCHED_TASK *pTask) {
        g_calls.push_back("even " + std::to_string(id));
        snprintf(pTask->szName, sizeof(pTask->szName), "even");
        // A lookup slot answers 1 for found, 0 for not found and -1 for an error. The tests below
        // rely on all three.
        return 1;
    };
    return 0;
}

int InitAll(const char *szName, TARV_SCHED_BACKEND *pBackend)
{
    InitOk(szName, pBackend);
    pBackend->get_by_id = [](int32_t id, TARV_SCHED_TASK *pTask) {
        g_calls.push_back("all " + std::to_string(id));
        if (id == 9) {
            // The error carries a made-up file and line, here 2, so that the log text can be
            // matched exactly and traced to this slot.
            TLIBCErrSet(TLIB_ERR_READ, "registry_test.cpp", 2);
            return -1;
        }
        // Written before the id is compared, so a miss leaves its mark on the caller's task too.
        // The lookup of id 3 checks for it.
        pTask->state = TARV_SCHED_STATE_NOT_EXISTED;
        if (id != 5)
            return 0;
        snprintf(pTask->szName, sizeof(pTask->szName), "all");
        return 1;
    };
    return 0;
}

// Dispatch by backend id: the first row of the id whose slot is set.
int InitNoSlots(const char *szName, TARV_SCHED_BACKEND *pBackend) { return InitOk(szName, pBackend); }

int InitSlots(const char *szName, TARV_SCHED_BACKEND *pBackend)
{
    InitOk(szName, pBackend);
    pBackend->get_default = [](TARV_SCHED_TASK *pTask) {
        snprintf(pTask->szName, sizeof(pTask->szName), "defaults");
        return 0;
    };
    // Changes the id and then fails. A log line showing 12 instead of the -1 passed in proves that
    // the message is built after the call, from the task as the backend left it.
    pBackend->create = [](TARV_SCHED_TASK *pTask) {
        g_calls.push_back("create");
        TLIBCErrSet(TLIB_ERR_WRITE, "registry_test.cpp", 3);
        pTask->id = 12;
        return -1;
    };
    pBackend->edit = [](TARV_SCHED_TASK *) {
        g_calls.push_back("edit");
        // Neither 0 nor -1, so the test can tell the backend's own result from one the dispatcher
        // made up.
        return 2;
    };
    // Editing looks up the stored task first, so without a lookup that succeeds the edit of id 4
    // would never reach the edit slot above.
    pBackend->get_by_id = [](int32_t, TARV_SCHED_TASK *) { return 1; };
    return 0;
}

class SchedRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The call list, the failure switch and the syslog are shared by the whole process, so
        // what an earlier test left there would upset the exact comparisons below.
        g_calls.clear();
        g_failSecond = true;
        tarvtest::SyslogClear();
    }
    // Drops the entries a test installed, so that later tests in the same process, such as those
    // of SchedTaskOperations, run on the built-in backends.
    void TearDown() override { tarv::sched::BackendTableSet(nullptr, 0); }

    // Reports what the last init left behind. Asking for the count starts no init of its own;
    // otherwise the exact call list after the failed pass would hold extra entries.
    static int Rows() {
        int count = 0;
        tarv::sched::BackendRows(&count);
        return count;
    }
};

TEST_F(SchedRegistry, TheBuiltInRows)
{
    ASSERT_EQ(0, TARVSchedBackendInit());
    int count = 0;
    TARV_SCHED_BACKEND *rows = tarv::sched::BackendRows(&count);
    // An ASSERT, not an EXPECT, because the lines below index rows[0] and rows[1] and must not run
    // on a shorter table.
    ASSERT_EQ(2, count);
    EXPECT_EQ(TARV_SCHED_BACKEND_TARVSCHEDULE, rows[0].id);
    EXPECT_STREQ("tarvschedule", rows[0].name);
    EXPECT_EQ(&tarvschedule_sync, rows[0].sync);
    EXPECT_EQ(&tarvschedule_create, rows[0].create);
    EXPECT_EQ(&tarvschedule_edit, rows[0].edit);
    EXPECT_EQ(&tarvschedule_delete, rows[0].delete_);
    EXPECT_EQ(&tarvschedule_get_default, rows[0].get_default);
    EXPECT_EQ(nullptr, rows[0].owns_id);  // it claims every id
    EXPECT_EQ(&tarvschedule_get_by_id, rows[0].get_by_id);
    EXPECT_EQ(&tarvschedule_run, rows[0].run);
    EXPECT_EQ(&tarvschedule_list, rows[0].list);
    EXPECT_EQ(TARV_SCHED_BACKEND_TARVAUTOPOWER, rows[1].id);
    EXPECT_STREQ("tarvautopower", rows[1].name);
    EXPECT_EQ(&tarvautopower_sync, rows[1].sync);
    EXPECT_EQ(&tarvautopower_create, rows[1].create);
    EXPECT_EQ(&tarvautopower_edit, rows[1].edit);
    EXPECT_EQ(&tarvautopower_delete, rows[1].delete_);
    EXPECT_EQ(&tarvautopower_get_default, rows[1].get_default);
    EXPECT_EQ(&tarvautopower_owns_id, rows[1].owns_id);
    EXPECT_EQ(&tarvautopower_get_by_id, rows[1].get_by_id);
    EXPECT_EQ(&tarvautopower_run, rows[1].run);
    EXPECT_EQ(&tarvautopower_list, rows[1].list);
    // A repeated init succeeds and appends nothing, so the count stays at 2 instead of growing to
    // 4.
    EXPECT_EQ(0, TARVSchedBackendInit());
    tarv::sched::BackendRows(&count);
    EXPECT_EQ(2, count);
}

TEST_F(SchedRegistry, FillsOnceAndStartsAgainAfterAFailure)
{
    // Static, so the entries outlive the test body and still exist when TearDown replaces the
    // table.
    static const tarv::sched::BackendEntry entries[] = {
        {-2, "first", "first_init", InitOk},
        {-3, "second", "second_init", InitSecond},
    };
    tarv::sched::BackendTableSet(entries, 2);
    EXPECT_EQ(-1, TARVSchedBackendInit());
    EXPECT_TRUE(SyslogContains("backend.cpp:"));
    EXPECT_TRUE(SyslogContains("Backend init failed on backends second_init."));
    // The first backend had succeeded, yet its row is gone as well: a failed pass leaves no rows,
    // not the ones filled so far.
    EXPECT_EQ(0, Rows());

    g_failSecond = false;
    EXPECT_EQ(0, TARVSchedBackendInit());
    EXPECT_EQ(2, Rows());
    EXPECT_EQ(0, TARVSchedBackendInit());
    // Two inits come from the failed pass and two from the retry, which begins again at the first
    // entry. The third init call finds the table filled and adds none.
    EXPECT_EQ((std::vector<std::string>{"init first", "init second", "init first", "init second"}), g_calls);
}

TEST_F(SchedRegistry, AtMostSixteenBackends)
{
    // One entry more than the table holds. They can all be alike, because only their number
    // matters here.
    static tarv::sched::BackendEntry entries[17];
    for (auto &e : entries)
        e = {-9, "x", "x_init", InitOk};
    tarv::sched::BackendTableSet(entries, 17);
    EXPECT_EQ(-1, TARVSchedBackendInit());
    EXPECT_TRUE(SyslogContains("Too many backends"));
    EXPECT_EQ(0, Rows());
    // The first 16 entries are initialised and the 17th is refused before its init function runs.
    // The 16 finished rows are then given up too, as the row count of 0 shows.
    EXPECT_EQ(16u, g_calls.size());
}

TEST_F(SchedRegistry, LookupByIdAsksTheRowsThatMayOwnTheIdInOrder)
{
    static const tarv::sched::BackendEntry entries[] = {
        {-4, "even", "even_init", InitEven},
        {-5, "all", "all_init", InitAll},
    };
    tarv::sched::BackendTableSet(entries, 2);
    // No explicit init in this test: the first lookup fills the registry itself, which is why the
    // two init entries lead the expected call list.
    TaskPtr task = ZeroTask();
    EXPECT_EQ(0, TARVSchedTaskGetByID(4, task.get()));
    EXPECT_STREQ("even", task->szName);
    EXPECT_EQ(0, TARVSchedTaskGetByID(5, task.get()));
    EXPECT_STREQ("all", task->szName);
    // Id 4 is found by the first row, so the second is not asked. Id 5 is odd, so owns_id turns
    // the first row down without a call, and there is no "even 5" in the list.
    EXPECT_EQ((std::vector<std::string>{"init even", "init all", "even 4", "all 5"}), g_calls);

    // A fresh task, so the state checked below cannot be left over from the two lookups that
    // succeeded.
    task = ZeroTask();
    EXPECT_EQ(-1, TARVSchedTaskGetByID(3, task.get()));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());
    EXPECT_TRUE(SyslogContains("No get_by_id backend is found for task [3] "));
    EXPECT_EQ(TARV_SCHED_STATE_NOT_EXISTED, task->state);  // written by the row that was asked

    EXPECT_EQ(-1, TARVSchedTaskGetByID(9, task.get()));
    // The number after "backend" is the row's index, not its id: the failing row has id -5 but
    // stands second, hence [1].
    EXPECT_TRUE(SyslogContains("Failed to get_by_id for backend [1] id:[9] [0x0A00 registry_test.cpp:2]"));
}

TEST_F(SchedRegistry, OperationsGoToTheFirstRowOfTheBackendThatHasThem)
{
    // Both rows carry the same id, but the first has only a name. Dispatch has to go on past a
    // matching id whose slot is empty.
    static const tarv::sched::BackendEntry entries[] = {
        {-6, "bare", "bare_init", InitNoSlots},
        {-6, "full", "full_init", InitSlots},
    };
    tarv::sched::BackendTableSet(entries, 2);
    TaskPtr task = ZeroTask();
    task->backend = -6;
    task->id = -1;
    EXPECT_EQ(0, TARVSchedTaskGetDefault(task.get()));
    EXPECT_STREQ("defaults", task->szName);

    EXPECT_EQ(-1, TARVSchedTaskCreate(task.get()));
    // Again the row index, 1 for the second row, together with the id 12 that the create slot
    // wrote before it failed.
    EXPECT_TRUE(SyslogContains("Failed to create for backend [1] id:[12] [0x0B00 registry_test.cpp:3]"));
    EXPECT_EQ(TLIB_ERR_WRITE, TLIBCErrGet());

    task->id = 4;
    EXPECT_EQ(2, TARVSchedTaskEdit(task.get()));  // the backend's own result
    EXPECT_EQ((std::vector<std::string>{"init bare", "init full", "create", "edit"}), g_calls);

    // No row has this id, so the search ends without a slot. The message names the backend asked
    // for and the task's current id, 4.
    task->backend = -7;
    tarvtest::SyslogClear();
    EXPECT_EQ(-1, TARVSchedTaskGetDefault(task.get()));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());
    EXPECT_TRUE(SyslogContains("No get_default backend (-7) is found for task [4] "));
}

TEST_F(SchedRegistry, CrontabBackendInitTakesOnlyItsName)
{
    // Near misses: one letter short, one character too many, and the wrong case. The comparison
    // has to be exact, not by prefix and not case-blind.
    for (const char *name : {"tarvschedul", "tarvschedule2", "TARVSCHEDULE", ""}) {
        SCOPED_TRACE(name);
        // Zeroed for each name, so a null create slot afterwards shows that the refused init did
        // not fill it in.
        TARV_SCHED_BACKEND row{};
        tarvtest::SyslogClear();
        EXPECT_EQ(-1, tarvschedule_init(name, &row));
        EXPECT_TRUE(SyslogContains(std::string("backend name is mismatch for tarvschedule!! [") + name + "]"));
        EXPECT_EQ(nullptr, row.create);
    }
    TARV_SCHED_BACKEND row{};
    EXPECT_EQ(-1, tarvschedule_init(nullptr, &row));
    // This check logs NULL in its expanded form, while the one for pBackend logs it as written.
    // The two expected strings differ for that reason and cannot be made uniform here.
    EXPECT_TRUE(SyslogContains("Invaild Argument (((void *)0) != szName)=[0]"));
    EXPECT_EQ(-1, tarvschedule_init("tarvschedule", nullptr));
    EXPECT_TRUE(SyslogContains("Invaild Argument (NULL != pBackend)=[0]"));
}

// ---------------------------------------------------------------------------------------
// The task operations over the real registry and the crontab backend.

class SchedTaskOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Needed before every test, not just once: the edit hook test removes this directory to
        // force a failure.
        tarvtest::MakeDirs("/usr/tarv/etc");
        // Starting from an empty crontab lets the tests compare the whole file with a single
        // expected line.
        WriteFile(kCrontab, "");
        tarvtest::SyslogClear();
    }
};

TEST_F(SchedTaskOperations, LoadAndSave)
{
    TaskPtr task = ZeroTask();
    // -1 is the lowest id accepted, since it asks for the defaults; -2 is the first value
    // rejected.
    EXPECT_EQ(-1, TARVSchedTaskLoad(-2, task.get()));
    EXPECT_TRUE(SyslogContains("Invaild Argument (-1 <= id)=[0]"));
    EXPECT_EQ(-1, TARVSchedTaskLoad(1, nullptr));
    EXPECT_TRUE(SyslogContains("Invaild Argument (NULL != pTask)=[0]"));
    EXPECT_EQ(-1, TARVSchedTaskSave(nullptr));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());

    // Id -1: the defaults of the backend the task names.
    task->backend = TARV_SCHED_BACKEND_TARVSCHEDULE;
    ASSERT_EQ(0, TARVSchedTaskLoad(-1, task.get()));
    EXPECT_EQ(-1, task->id);
    EXPECT_STREQ("Task 1", task->szName);

    // The power-schedule backend gives its own defaults.
    TaskPtr power = ZeroTask();
    power->backend = TARV_SCHED_BACKEND_TARVAUTOPOWER;
    ASSERT_EQ(0, TARVSchedTaskLoad(-1, power.get()));
    EXPECT_EQ(-1, power->id);
    EXPECT_STREQ("Power", power->szName);

    // An id nobody has.
    TaskPtr absent = ZeroTask();
    EXPECT_EQ(-1, TARVSchedTaskLoad(5, absent.get()));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());
    EXPECT_TRUE(SyslogContains("get task failed. [5] [0x2000"));
    EXPECT_EQ(TARV_SCHED_STATE_NOT_EXISTED, absent->state);
    EXPECT_EQ(TARV_SCHED_BACKEND_TARVSCHEDULE, absent->backend);

    // Save: id -1 creates and gives the id; another id edits.
    snprintf(task->szCmd, sizeof(task->szCmd), "/bin/echo hello");
    ASSERT_EQ(0, TARVSchedTaskSave(task.get()));
    EXPECT_EQ(1, task->id);
    // The crontab line holds the schedule and a call that runs the task by id, not the task's own
    // command. That command is kept elsewhere, and the load below reads it back.
    EXPECT_EQ("0\t0\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=1\n", ReadFile(kCrontab));

    TaskPtr loaded = ZeroTask();
    ASSERT_EQ(0, TARVSchedTaskLoad(1, loaded.get()));
    EXPECT_STREQ("/bin/echo hello", loaded->szCmd);
    loaded->runHour = 6;
    ASSERT_EQ(0, TARVSchedTaskSave(loaded.get()));
    // Only the second field, the hour, has changed, and there is still one line: the edit replaced
    // the old entry and did not add another.
    EXPECT_EQ("0\t6\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=1\n", ReadFile(kCrontab));
    EXPECT_EQ((std::vector<std::string>{"1"}), SectionNames(kStore));

    // Saving an id that is not stored is an edit of nothing.
    loaded->id = 8;
    EXPECT_EQ(-1, TARVSchedTaskSave(loaded.get()));
    EXPECT_TRUE(SyslogContains("Set task failed. [8] [0x2000"));
    // The failed edit must not create section 8 as a side effect.
    EXPECT_EQ((std::vector<std::string>{"1"}), SectionNames(kStore));

    // A task whose backend field names no backend is not created.
    loaded->id = -1;
    loaded->backend = 5;
    EXPECT_EQ(-1, TARVSchedTaskSave(loaded.get()));
    EXPECT_TRUE(SyslogContains("Add task failed. [0x2000"));
}

// A hook script of "task_scheduler" (interface 1.0) that keeps its environment per phase.
void InstallHook(const std::string &event)
{
    // The scripts for an event live in a directory named after that event.
    tarvtest::MakeDirs("/usr/libexec/" + event);
    // When asked for its version, the script answers and exits before it writes, so that query
    // leaves no file. Otherwise its first argument becomes part of the file name, and "--pre"
    // gives /tmp/hook--pre. Mode 0755 makes it executable.
    WriteFile("/usr/libexec/" + event + "/record",
              "#!/bin/sh\n"
              "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
              "env > /tmp/hook$1\n",
              0755);
}

std::map<std::string, std::string> HookEnv(const std::string &phase)
{
    std::map<std::string, std::string> env;
    for (const std::string &line : Lines(ReadFile("/tmp/hook" + phase))) {
        // Splits at the first equals sign, so a value that contains one stays whole.
        const size_t eq = line.find('=');
        // PWD, SHLVL and _ are set by the shell itself and would break the exact comparison of the
        // maps.
        if (eq != std::string::npos && line.rfind("PWD=", 0) != 0 && line.rfind("SHLVL=", 0) != 0 &&
            line.rfind("_=", 0) != 0)
            env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

TEST_F(SchedTaskOperations, EditHooksSeeTheOldAndNewValuesAndTheResult)
{
    // Only the edit event gets a script, so an output file can come from nothing but an edit.
    InstallHook("task_edit");
    TaskPtr task = NewTask("Old name", "/bin/old");
    task->runHour = 4;
    task->runMin = 5;
    ASSERT_EQ(0, TARVSchedTaskSave(task.get()));
    EXPECT_FALSE(Exists("/tmp/hook--pre"));  // a create runs no hooks

    const std::string longName = "A name of forty characters, cut at 31!!!";
    ASSERT_EQ(40u, longName.size());
    // Starts from the stored task, so the fields not touched below, such as hour 4 and minute 5,
    // appear unchanged among the new values.
    TaskPtr changed = ZeroTask();
    ASSERT_EQ(0, TARVSchedTaskLoad(task->id, changed.get()));
    snprintf(changed->szName, sizeof(changed->szName), "%s", longName.c_str());
    snprintf(changed->szWeek, sizeof(changed->szWeek), "0111110");
    changed->type = TARV_SCHED_TYPE_WEEKLY;
    changed->state = TARV_SCHED_STATE_DISABLED;
    changed->owner = 1025;
    changed->repeatHour = 3;
    changed->lastWorkHour = 22;
    ASSERT_EQ(0, TARVSchedTaskSave(changed.get()));

    // These are the values as first saved. The caller passes only the changed task, so the edit
    // has to read the old ones from the store before it overwrites them.
    const std::map<std::string, std::string> org = {
        {"ORG_TASK_ID", "1"},   {"ORG_BACKEND", "-2"},      {"ORG_OWNER", "0"},         {"ORG_NAME", "Old name"},
        {"ORG_STATE", "1"},     {"ORG_TYPE", "1"},          {"ORG_APP", ""},            {"ORG_YEAR", "0"},
        {"ORG_MONTH", "0"},     {"ORG_DAY", "0"},           {"ORG_HOUR", "4"},          {"ORG_MIN", "5"},
        {"ORG_REPEAT_HOUR", "0"}, {"ORG_LAST_WORK_HOUR", "0"}, {"ORG_WEEK", "1111111"},
    };
    const std::map<std::string, std::string> neu = {
        {"NEW_TASK_ID", "1"},   {"NEW_BACKEND", "-2"},       {"NEW_OWNER", "1025"},
        {"NEW_NAME", "A name of forty characters, cut"},     {"NEW_STATE", "0"},      {"NEW_TYPE", "2"},
        {"NEW_APP", ""},        {"NEW_YEAR", "0"},           {"NEW_MONTH", "0"},      {"NEW_DAY", "0"},
        {"NEW_HOUR", "4"},      {"NEW_MIN", "5"},            {"NEW_REPEAT_HOUR", "3"}, {"NEW_LAST_WORK_HOUR", "22"},
        {"NEW_WEEK", "0111110"},
    };
    for (const char *phase : {"--pre", "--post"}) {
        SCOPED_TRACE(phase);
        std::map<std::string, std::string> expected = org;
        expected.insert(neu.begin(), neu.end());
        // Before the edit there is no result yet and the scripts see -1; afterwards they see the
        // real one, 0.
        expected["RESULT"] = std::string(phase) == "--pre" ? "-1" : "0";
        // PATH depends on the machine, so the actual value is copied into the expected map.
        // Everything else has to match exactly, and an extra variable would fail the test.
        expected["PATH"] = HookEnv(phase)["PATH"];
        EXPECT_EQ(expected, HookEnv(phase));
    }
    EXPECT_EQ(31u, HookEnv("--pre")["NEW_NAME"].size());

    // An edit that fails tells the scripts so after the fact.
    tarvtest::RemoveAll("/usr/tarv/etc");
    // Removes the output of the successful edit, so the checks below cannot read stale files.
    unlink("/tmp/hook--pre");
    unlink("/tmp/hook--post");
    changed->runHour = 9;
    EXPECT_EQ(-1, TARVSchedTaskEdit(changed.get()));
    EXPECT_EQ("-1", HookEnv("--pre")["RESULT"]);
    // The post hook runs even though the edit failed, and its RESULT is then the failure. NEW_HOUR
    // is 9 because the scripts get the values that were asked for, not those that were stored.
    EXPECT_EQ("-1", HookEnv("--post")["RESULT"]);
    EXPECT_EQ("9", HookEnv("--post")["NEW_HOUR"]);
    EXPECT_EQ(TLIB_ERR_EXEC, TLIBCErrGet());  // the copy's failure, not a hook's

    // An id that is not stored: no edit and no hook run.
    unlink("/tmp/hook--pre");
    unlink("/tmp/hook--post");
    // The lookup of the old task comes before the pre hook, so an unknown id ends the edit before
    // either script runs.
    changed->id = 6;
    EXPECT_EQ(-1, TARVSchedTaskEdit(changed.get()));
    EXPECT_TRUE(SyslogContains("get task failed. id:[6] [0x2000"));
    EXPECT_FALSE(Exists("/tmp/hook--pre"));
    EXPECT_FALSE(Exists("/tmp/hook--post"));
}

TEST_F(SchedTaskOperations, ACreateWithoutBackendRunsOnlyThePostHookWithTheNewValues)
{
    InstallHook("task_create");
    TaskPtr task = NewTask("Orphan");
    // No backend has this number, so the create fails while choosing one, before the pre hook
    // would run.
    task->backend = 5;
    EXPECT_EQ(-1, TARVSchedTaskCreate(task.get()));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());
    // The file recorded with the error is that of the create operation, so running the post hook
    // afterwards did not replace the error.
    EXPECT_STREQ("sched_task_create.cpp", TLIBCErrGetFile());
    EXPECT_TRUE(SyslogContains("No create backend (5) is found for task [-1] "));
    EXPECT_FALSE(Exists("/tmp/hook--pre"));
    std::map<std::string, std::string> env = HookEnv("--post");
    EXPECT_EQ("-1", env["RESULT"]);
    EXPECT_EQ("Orphan", env["NEW_NAME"]);
    EXPECT_EQ("5", env["NEW_BACKEND"]);
    // No backend was reached to assign an id, so the script still sees the -1 of a new task.
    EXPECT_EQ("-1", env["NEW_TASK_ID"]);
    // A search anchored at position 0 returns 0 only when the key begins with ORG_. A create has
    // no earlier task, so no such key may appear.
    for (const auto &[key, value] : env)
        EXPECT_NE(0u, key.rfind("ORG_", 0)) << key;
    EXPECT_FALSE(Exists(kStore));
}

TEST_F(SchedTaskOperations, HookRunArguments)
{
    // Zeroed, and left without a successful init by the refused calls below, so the later action
    // on it has to fail.
    TARV_SCHED_PLUGIN ctx{};
    TaskPtr task = ZeroTask();
    EXPECT_EQ(-1, TARVSchedTaskPluginInit(&ctx, "task_edit", nullptr, nullptr));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_TRUE(SyslogContains("Bad parameters"));
    // This call and the next do pass a task, which leaves the null context or the null event name
    // as the only reason to refuse.
    EXPECT_EQ(-1, TARVSchedTaskPluginInit(nullptr, "task_edit", task.get(), nullptr));
    EXPECT_EQ(-1, TARVSchedTaskPluginInit(&ctx, nullptr, task.get(), nullptr));
    EXPECT_EQ(-1, TARVSchedTaskPluginAction(TARV_PLUGIN_ACTION_POST, nullptr));
    EXPECT_EQ(-1, TARVSchedTaskPluginAction(TARV_PLUGIN_ACTION_POST, &ctx));  // not initialised
    EXPECT_EQ(-1, TARVSchedTaskPluginExit(nullptr));

    // No scripts at all: the run does nothing and succeeds.
    ASSERT_EQ(0, TARVSchedTaskPluginInit(&ctx, "task_edit", nullptr, task.get()));
    EXPECT_EQ(0, TARVSchedTaskPluginAction(TARV_PLUGIN_ACTION_PRE, &ctx));
    EXPECT_EQ(0, TARVSchedTaskPluginExit(&ctx));
}

}  // namespace
