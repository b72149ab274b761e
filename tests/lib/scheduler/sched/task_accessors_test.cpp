/*
 * Checks the functions that set, read, allocate and free a scheduler task record. Tables pair a
 * setter and a getter with the field they must reach, and the tests run each row on a zeroed
 * record and compare the whole record with one filled by hand, so a write to a wrong field shows.
 * Bad arguments go through one shared check of the result, the error code, the recorded source
 * position and the last log message. The allocation tests look at the built-in defaults first and
 * then swap in a registry of test backends, which the fixture takes out again afterwards.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sched_default_source.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv/tarvschedgetter.h"
#include "tarv/tarvschedsetter.h"
#include "tarv_test.h"

namespace {

// Records from ZeroTask come from calloc, so they have to be released with free and not with
// delete.
struct TaskDeleter {
    void operator()(TARV_SCHED_TASK *p) const { free(p); }
};
using TaskPtr = std::unique_ptr<TARV_SCHED_TASK, TaskDeleter>;

TaskPtr ZeroTask()
{
    // calloc also zeroes the padding between fields, which the memcmp of whole records in the
    // tests below depends on.
    return TaskPtr(static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK))));
}

// The call failed as a bad argument of the named header, reporting the given condition.
void ExpectArgError(int result, const char *header, const std::string &condition)
{
    // The call under test has already run while the arguments were evaluated, so the error state
    // and the last log message are its own. A new call before these checks would overwrite them.
    EXPECT_EQ(-1, result);
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_STREQ(header, TLIBCErrGetFile());
    const auto messages = tarvtest::SyslogMessages();
    ASSERT_FALSE(messages.empty());
    const std::string &last = messages.back();
    // The message must begin with file and line. The line is taken from the error record, so the
    // log and the record have to agree and the test needs no fixed number. rfind with position 0
    // matches at the start only.
    EXPECT_EQ(0u, last.rfind(std::string(header) + ":" + std::to_string(TLIBCErrGetLine()) + " ", 0))
        << last;
    EXPECT_NE(std::string::npos, last.find("Invaild Argument (" + condition + ")=[0]")) << last;
}

// The setters and getters report the header they are defined in as the place of the error.
constexpr char kSetter[] = "tarvschedsetter.h";
constexpr char kGetter[] = "tarvschedgetter.h";

// Every accessor, with the field it must reach, written out by hand so that a setter wired
// to the wrong field shows.
template <typename T>
struct NumberCase {
    const char *name;
    int (*set)(TARV_SCHED_TASK *, T);
    int (*get)(T *, const TARV_SCHED_TASK *);
    // A pointer to the member lets the test write and read the field without going through the
    // accessors it is checking.
    T TARV_SCHED_TASK::*member;
    T value;
};

// The values include ones no calendar has, such as month 13, day 32, hour 25 and minute 61: the
// setters store what they are given. The extremes 2147483647 and 4294967295 show that no bits are
// lost.
const NumberCase<int32_t> kSignedCases[] = {
    {"Backend", TARVSchedTaskSetBackend, TARVSchedTaskGetBackend, &TARV_SCHED_TASK::backend, -3},
    {"ID", TARVSchedTaskSetID, TARVSchedTaskGetID, &TARV_SCHED_TASK::id, 2147483647},
};
const NumberCase<uint32_t> kUnsignedCases[] = {
    {"Owner", TARVSchedTaskSetOwner, TARVSchedTaskGetOwner, &TARV_SCHED_TASK::owner, 4294967295u},
    {"StartYear", TARVSchedTaskSetStartYear, TARVSchedTaskGetStartYear, &TARV_SCHED_TASK::startYear, 2031},
    {"StartMonth", TARVSchedTaskSetStartMonth, TARVSchedTaskGetStartMonth, &TARV_SCHED_TASK::startMonth, 13},
    {"StartDay", TARVSchedTaskSetStartDay, TARVSchedTaskGetStartDay, &TARV_SCHED_TASK::startDay, 32},
    {"RunHour", TARVSchedTaskSetRunHour, TARVSchedTaskGetRunHour, &TARV_SCHED_TASK::runHour, 25},
    {"RunMin", TARVSchedTaskSetRunMin, TARVSchedTaskGetRunMin, &TARV_SCHED_TASK::runMin, 61},
    {"RepeatHour", TARVSchedTaskSetRepeatHour, TARVSchedTaskGetRepeatHour, &TARV_SCHED_TASK::repeatHour, 6},
    {"LastWorkHour", TARVSchedTaskSetLastWorkHour, TARVSchedTaskGetLastWorkHour,
     &TARV_SCHED_TASK::lastWorkHour, 23},
};

// Sets the field through the setter on one record and by hand on another, and requires the two to
// be equal byte for byte. The getter then has to return the same value, and each null argument has
// to be refused with its own condition.
template <typename T>
void CheckNumber(const NumberCase<T> &c)
{
    SCOPED_TRACE(c.name);
    auto task = ZeroTask();
    auto expected = ZeroTask();
    (*expected).*c.member = c.value;
    EXPECT_EQ(0, c.set(task.get(), c.value));
    EXPECT_EQ(0, memcmp(expected.get(), task.get(), sizeof(TARV_SCHED_TASK))) << "another field changed";
    T got = 0;
    EXPECT_EQ(0, c.get(&got, task.get()));
    EXPECT_EQ(c.value, got);

    // The conditions are compared as text, so the expanded form and the NULL form are not
    // interchangeable.
    ExpectArgError(c.set(nullptr, c.value), kSetter, "((void *)0) != pTask");
    ExpectArgError(c.get(nullptr, task.get()), kGetter, "((void *)0) != pVal");
    ExpectArgError(c.get(&got, nullptr), kGetter, "NULL != pTask");
}

TEST(SchedTaskAccessors, NumbersReachTheirFieldsAndRefuseNull)
{
    for (const auto &c : kSignedCases)
        CheckNumber(c);
    for (const auto &c : kUnsignedCases)
        CheckNumber(c);
}

// Flags have no value column, since the test gives each of them the same set of values.
struct FlagCase {
    const char *name;
    int (*set)(TARV_SCHED_TASK *, int32_t);
    int (*get)(int32_t *, const TARV_SCHED_TASK *);
    int32_t TARV_SCHED_TASK::*member;
};

// The first row differs from its name: the enabled flag is kept in the field called state.
const FlagCase kFlagCases[] = {
    {"Enabled", TARVSchedTaskSetEnabled, TARVSchedTaskGetEnabled, &TARV_SCHED_TASK::state},
    {"SimpleEditForm", TARVSchedTaskSetSimpleEditForm, TARVSchedTaskGetSimpleEditForm,
     &TARV_SCHED_TASK::blSimpleEditForm},
    {"Listable", TARVSchedTaskSetListable, TARVSchedTaskGetListable, &TARV_SCHED_TASK::blListable},
    {"CanEditName", TARVSchedTaskSetCanEditName, TARVSchedTaskGetCanEditName, &TARV_SCHED_TASK::blCanEditName},
    {"CanEditOwner", TARVSchedTaskSetCanEditOwner, TARVSchedTaskGetCanEditOwner, &TARV_SCHED_TASK::blCanEditOwner},
    {"CanRunAppSameTime", TARVSchedTaskSetCanRunAppSameTime, TARVSchedTaskGetCanRunAppSameTime,
     &TARV_SCHED_TASK::blCanRunAppSameTime},
    {"CanRunTaskSameTime", TARVSchedTaskSetCanRunTaskSameTime, TARVSchedTaskGetCanRunTaskSameTime,
     &TARV_SCHED_TASK::blCanRunTaskSameTime},
    {"CanRunFromUI", TARVSchedTaskSetCanRunFromUI, TARVSchedTaskGetCanRunFromUI, &TARV_SCHED_TASK::blCanRunFromUI},
    {"CanDeleteFromUI", TARVSchedTaskSetCanDeleteFromUI, TARVSchedTaskGetCanDeleteFromUI,
     &TARV_SCHED_TASK::blCanDeleteFromUI},
    {"CanEditFromUI", TARVSchedTaskSetCanEditFromUI, TARVSchedTaskGetCanEditFromUI,
     &TARV_SCHED_TASK::blCanEditFromUI},
};

TEST(SchedTaskAccessors, FlagsAreOneOnlyForOne)
{
    for (const auto &c : kFlagCases) {
        SCOPED_TRACE(c.name);
        auto task = ZeroTask();
        auto expected = ZeroTask();
        (*expected).*c.member = 1;
        EXPECT_EQ(0, c.set(task.get(), 1));
        EXPECT_EQ(0, memcmp(expected.get(), task.get(), sizeof(TARV_SCHED_TASK))) << "another field changed";

        // Setting: 2, -1 and 0 all store 0.
        for (int32_t value : {2, -1, 0}) {
            (*task).*c.member = 1;
            // The field holds 1 beforehand, so a setter that ignored the value and wrote nothing
            // would fail. Only 1 counts as true; 2 and -1 are stored as 0.
            EXPECT_EQ(0, c.set(task.get(), value));
            EXPECT_EQ(0, (*task).*c.member) << value;
        }
        // Reading: only a stored 1 reads as 1.
        for (int32_t stored : {1, 2, -1, 0}) {
            (*task).*c.member = stored;
            // Starting from -7 shows that the getter wrote its result, including when that result
            // is 0. A stored 2 reads as 0, so a damaged flag counts as off.
            int32_t got = -7;
            EXPECT_EQ(0, c.get(&got, task.get()));
            EXPECT_EQ(stored == 1 ? 1 : 0, got) << stored;
        }

        int32_t got = 0;
        ExpectArgError(c.set(nullptr, 1), kSetter, "((void *)0) != pTask");
        ExpectArgError(c.get(nullptr, task.get()), kGetter, "((void *)0) != pVal");
        ExpectArgError(c.get(&got, nullptr), kGetter, "NULL != pTask");
    }
}

// A type setter takes no value, as the function itself says which type to store; the last column
// is the number that must end up in the record.
struct TypeCase {
    const char *name;
    int (*set)(TARV_SCHED_TASK *);
    int (*is)(int32_t *, const TARV_SCHED_TASK *);
    int32_t value;
};

const TypeCase kTypeCases[] = {
    {"Once", TARVSchedTaskSetTypeOnce, TARVSchedTaskIsTypeOnce, 0},
    {"Daily", TARVSchedTaskSetTypeDaily, TARVSchedTaskIsTypeDaily, 1},
    {"Weekly", TARVSchedTaskSetTypeWeekly, TARVSchedTaskIsTypeWeekly, 2},
    {"Monthly", TARVSchedTaskSetTypeMonthly, TARVSchedTaskIsTypeMonthly, 3},
    {"Yearly", TARVSchedTaskSetTypeYearly, TARVSchedTaskIsTypeYearly, 4},
};

TEST(SchedTaskAccessors, TypeSettersAndTests)
{
    for (const auto &c : kTypeCases) {
        SCOPED_TRACE(c.name);
        auto task = ZeroTask();
        // 7 is not among the five types, so the setter has to replace it.
        task->type = 7;
        EXPECT_EQ(0, c.set(task.get()));
        EXPECT_EQ(c.value, task->type);
        // After one setter all five tests are asked, and only the matching one may say 1. This
        // catches a test function that compares with a neighbouring type.
        for (const auto &other : kTypeCases) {
            int32_t got = -7;
            EXPECT_EQ(0, other.is(&got, task.get()));
            EXPECT_EQ(other.value == c.value ? 1 : 0, got) << other.name;
        }
        task->type = 7;  // no type at all
        int32_t got = -7;
        EXPECT_EQ(0, c.is(&got, task.get()));
        EXPECT_EQ(0, got);

        ExpectArgError(c.set(nullptr), kSetter, "((void *)0) != pTask");
        ExpectArgError(c.is(nullptr, task.get()), kGetter, "((void *)0) != pVal");
        ExpectArgError(c.is(&got, nullptr), kGetter, "NULL != pTask");
    }
}

TEST(SchedTaskAccessors, IsNewOnlyForMinusOne)
{
    auto task = ZeroTask();
    // Other negative ids are not new: -2 gives 0 just as a stored id does.
    for (int32_t id : {-1, -2, 0, 1, 2147483647}) {
        task->id = id;
        int32_t got = -7;
        EXPECT_EQ(0, TARVSchedTaskIsNew(&got, task.get()));
        EXPECT_EQ(id == -1 ? 1 : 0, got) << id;
    }
    int32_t got = 0;
    ExpectArgError(TARVSchedTaskIsNew(nullptr, task.get()), kGetter, "((void *)0) != pVal");
    ExpectArgError(TARVSchedTaskIsNew(&got, nullptr), kGetter, "NULL != pTask");
}

// Describes a text field by its place and width in the record, because the arrays differ in length
// and one member pointer type could not cover them.
struct TextCase {
    const char *name;
    int (*set)(TARV_SCHED_TASK *, const char *);  // NULL: the field has no setter
    int (*get)(char *, size_t, const TARV_SCHED_TASK *);
    size_t offset;
    size_t size;
};

// Expands to two initialisers, the offset and the size, so a row cannot combine the place of one
// field with the width of another. It is undefined after the table.
#define TEXT_FIELD(member) offsetof(TARV_SCHED_TASK, member), sizeof(TARV_SCHED_TASK::member)

const TextCase kTextCases[] = {
    {"Name", TARVSchedTaskSetName, TARVSchedTaskGetName, TEXT_FIELD(szName)},
    {"NextTriggerTime", nullptr, TARVSchedTaskGetNextTriggerTime, TEXT_FIELD(szNextTriggerTime)},
    {"Week", TARVSchedTaskSetWeek, TARVSchedTaskGetWeek, TEXT_FIELD(szWeek)},
    {"EditDialog", TARVSchedTaskSetEditDialog, TARVSchedTaskGetEditDialog, TEXT_FIELD(szEditDialog)},
    {"EditForm", TARVSchedTaskSetEditForm, TARVSchedTaskGetEditForm, TEXT_FIELD(szEditForm)},
    {"App", TARVSchedTaskSetApp, TARVSchedTaskGetApp, TEXT_FIELD(szApp)},
    {"AppName", TARVSchedTaskSetAppName, TARVSchedTaskGetAppName, TEXT_FIELD(szAppName)},
    {"AppArgs", TARVSchedTaskSetAppArgs, TARVSchedTaskGetAppArgs, TEXT_FIELD(szAppArgs)},
    {"Action", TARVSchedTaskSetAction, TARVSchedTaskGetAction, TEXT_FIELD(szAction)},
    {"Cmd", TARVSchedTaskSetCmd, TARVSchedTaskGetCmd, TEXT_FIELD(szCmd)},
};

#undef TEXT_FIELD

// Goes through char pointers because the offset counts bytes. The result is not guaranteed to end
// in a NUL within the field.
char *FieldOf(TARV_SCHED_TASK *task, const TextCase &c)
{
    return reinterpret_cast<char *>(task) + c.offset;
}

TEST(SchedTaskAccessors, TextsAreCutToTheFieldAndToTheBuffer)
{
    for (const auto &c : kTextCases) {
        SCOPED_TRACE(c.name);
        auto task = ZeroTask();
        // Ten characters longer than the field. One byte stays reserved for the NUL, so c.size - 1
        // characters must survive; for a field of 8 that is 7 out of 18.
        const std::string longText(c.size + 10, 'k');
        const std::string fits = longText.substr(0, c.size - 1);
        if (c.set != nullptr) {
            auto expected = ZeroTask();
            memcpy(FieldOf(expected.get(), c), fits.data(), fits.size());
            EXPECT_EQ(0, c.set(task.get(), longText.c_str()));
            EXPECT_EQ(0, memcmp(expected.get(), task.get(), sizeof(TARV_SCHED_TASK)))
                << "cut wrongly or another field changed";
        } else {
            // Without a setter the text is put in by hand, so the getter checks below apply to
            // this field as well.
            memcpy(FieldOf(task.get(), c), fits.data(), fits.size());
        }

        // Larger than the field, so what limits the copy here is the field's width and not the
        // buffer.
        std::vector<char> buf(c.size + 16, 'X');
        EXPECT_EQ(0, c.get(buf.data(), buf.size(), task.get()));
        EXPECT_EQ(fits, std::string(buf.data()));

        char small[8];
        memset(small, 'X', sizeof(small));
        // Now the buffer is the limit: size 5 gives four characters and the NUL in bytes 0 to 4.
        // Byte 5 must keep its 'X'. A size of 1 leaves room for the NUL alone and is still a
        // success.
        EXPECT_EQ(0, c.get(small, 5, task.get()));
        EXPECT_STREQ("kkkk", small);
        EXPECT_EQ('X', small[5]) << "wrote past cbBuf";
        EXPECT_EQ(0, c.get(small, 1, task.get()));
        EXPECT_STREQ("", small);

        // A field filled without its NUL reads no further than its width.
        memset(FieldOf(task.get(), c), 'z', c.size);
        EXPECT_EQ(0, c.get(buf.data(), buf.size(), task.get()));
        EXPECT_EQ(std::string(c.size - 1, 'z'), std::string(buf.data()));

        if (c.set != nullptr) {
            ExpectArgError(c.set(task.get(), nullptr), kSetter, "((void *)0) != szVal");
            // With both arguments null the text is the one reported, so the setter checks it
            // before the task. Swapping the two checks would change the message.
            ExpectArgError(c.set(nullptr, nullptr), kSetter, "((void *)0) != szVal");
            ExpectArgError(c.set(nullptr, "x"), kSetter, "NULL != pTask");
        }
        ExpectArgError(c.get(nullptr, 5, task.get()), kGetter, "((void *)0) != szBuf");
        // A buffer of size 0 has no room even for the NUL, so it is an error and not an empty
        // result.
        ExpectArgError(c.get(small, 0, task.get()), kGetter, "0 < cbBuf");
        ExpectArgError(c.get(small, 5, nullptr), kGetter, "NULL != pTask");
    }
}

TEST(SchedTaskAccessors, WeekKeepsSevenCharacters)
{
    auto task = ZeroTask();
    // Eight digits go in and the eighth is dropped, leaving one for each day of the week. The name
    // shows the same cut on the reading side: a buffer of 5 takes "Back" from "Backup".
    EXPECT_EQ(0, TARVSchedTaskSetWeek(task.get(), "01010101"));
    char week[16];
    EXPECT_EQ(0, TARVSchedTaskGetWeek(week, sizeof(week), task.get()));
    EXPECT_STREQ("0101010", week);
    EXPECT_EQ(0, TARVSchedTaskSetName(task.get(), "Backup"));
    char name[5];
    EXPECT_EQ(0, TARVSchedTaskGetName(name, sizeof(name), task.get()));
    EXPECT_STREQ("Back", name);
}

// ---------------------------------------------------------------------------------------
// Allocation, release and the defaults a new task gets.

TEST(SchedTaskAlloc, NewTaskHasTheCrontabBackendsDefaults)
{
    // The record comes from the library here, so it is released with TARVSchedTaskFree and not
    // held in a TaskPtr.
    TARV_SCHED_TASK *task = TARVSchedTaskAlloc();
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(nullptr, task->next);
    // -2 is the backend a new task is given, and the id -1 is what TARVSchedTaskIsNew looks for
    // further down.
    EXPECT_EQ(-2, task->backend);
    EXPECT_EQ(-1, task->id);
    EXPECT_EQ(0u, task->owner);
    EXPECT_STREQ("", task->szNextTriggerTime);
    EXPECT_EQ(TARV_SCHED_STATE_ENABLED, task->state);
    EXPECT_EQ(TARV_SCHED_TYPE_DAILY, task->type);
    // One digit per day, all on, which goes with the daily type above.
    EXPECT_STREQ("1111111", task->szWeek);
    for (uint32_t v : {task->startYear, task->startMonth, task->startDay, task->runHour, task->runMin,
                       task->repeatHour, task->lastWorkHour})
        EXPECT_EQ(0u, v);
    EXPECT_STREQ("TARV.QMX.TaskScheduler.EditDialog", task->szEditDialog);
    EXPECT_STREQ("", task->szEditForm);
    EXPECT_EQ(0, task->blSimpleEditForm);
    EXPECT_EQ(1, task->blListable);
    EXPECT_EQ(1, task->blCanEditName);
    EXPECT_EQ(1, task->blCanEditOwner);
    EXPECT_EQ(1, task->blCanRunAppSameTime);
    EXPECT_EQ(0, task->blCanRunTaskSameTime);
    EXPECT_EQ(1, task->blCanRunFromUI);
    EXPECT_EQ(1, task->blCanDeleteFromUI);
    EXPECT_EQ(1, task->blCanEditFromUI);
    for (const char *text : {task->szApp, task->szAppName, task->szAppArgs, task->szAction, task->szCmd})
        EXPECT_STREQ("", text);
    // Numbered with the id the next create gives: 1 on an empty task store.
    EXPECT_STREQ("Task 1", task->szName);
    int32_t isNew = 0;
    EXPECT_EQ(0, TARVSchedTaskIsNew(&isNew, task));
    EXPECT_EQ(1, isNew);
    EXPECT_EQ(0, TARVSchedTaskFree(task));
}

// A registry of test backends behind the default source.
struct TestBackend {
    int32_t id;
    int (*getDefault)(TARV_SCHED_TASK *);
};

// The backend ids the registry was asked for, in order, so a test can check both which one was
// used and how often.
std::vector<int32_t> g_askedBackends;

// Fills in only a few fields. The name differs from the built-in "Task 1", so it shows where the
// defaults came from.
int NamingDefault(TARV_SCHED_TASK *pTask)
{
    pTask->id = -1;
    pTask->state = TARV_SCHED_STATE_ENABLED;
    strcpy(pTask->szName, "Task 7");
    return 0;
}

int FailingDefault(TARV_SCHED_TASK *)
{
    // The file name and line are made up and act as a marker: the log message of the caller has to
    // quote them.
    TLIBCErrSet(TLIB_ERR_NOT_FOUND, "backend_test.cpp", 12);
    return -1;
}

std::vector<TestBackend> g_backends;

// Stands in for the default source. It notes the backend before searching, so a failed lookup is
// recorded as well, and an unknown id fails with a line of 20 to keep it apart from
// FailingDefault's 12.
int TestRegistry(TARV_SCHED_TASK *pTask)
{
    g_askedBackends.push_back(pTask->backend);
    for (const auto &b : g_backends)
        if (b.id == pTask->backend)
            return b.getDefault(pTask);
    TLIBCErrSet(TLIB_ERR_NOT_FOUND, "backend_test.cpp", 20);
    return -1;
}

// Installs the test registry for one test and puts back the source that was there before. The
// registry's two lists are global, so they are emptied first.
class SchedTaskAllocRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_askedBackends.clear();
        g_backends.clear();
        previous_ = tarv::sched::DefaultSourceSet(TestRegistry);
    }
    void TearDown() override { tarv::sched::DefaultSourceSet(previous_); }

private:
    tarv::sched::DefaultSource previous_ = nullptr;
};

TEST_F(SchedTaskAllocRegistry, DefaultsComeFromTheCrontabBackend)
{
    // The failing backend stands first, so taking the first row instead of looking up -2 would
    // give no task. The list of asked ids must hold -2 exactly once.
    g_backends = {{-3, FailingDefault}, {-2, NamingDefault}};
    TARV_SCHED_TASK *task = TARVSchedTaskAlloc();
    ASSERT_NE(nullptr, task);
    EXPECT_EQ(std::vector<int32_t>{-2}, g_askedBackends);
    EXPECT_EQ(-2, task->backend);
    EXPECT_STREQ("Task 7", task->szName);
    EXPECT_EQ(0, TARVSchedTaskFree(task));
}

TEST_F(SchedTaskAllocRegistry, FailedDefaultsGiveNoTask)
{
    g_backends = {{-2, FailingDefault}};
    tarvtest::SyslogClear();
    // No record comes back when the defaults fail, so the caller has nothing to free. The error
    // set by the backend has to survive, and the log repeats its code, file and line.
    EXPECT_EQ(nullptr, TARVSchedTaskAlloc());
    EXPECT_TRUE(tarvtest::SyslogContains("Init task to default failed. [0x2000 backend_test.cpp:12]"));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());
}

TEST(SchedTaskGetDefault, ABackendWithoutDefaultsIsNotFound)
{
    auto task = ZeroTask();
    // This test runs without the fixture, so the built-in source does the lookup. The id 5 is set
    // to show that the message names both the backend and the task.
    task->backend = -7;  // no row of the registry
    task->id = 5;
    tarvtest::SyslogClear();
    EXPECT_EQ(-1, TARVSchedTaskGetDefault(task.get()));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());
    EXPECT_TRUE(tarvtest::SyslogContains("No get_default backend (-7) is found for task [5] "));
    EXPECT_EQ(-1, TARVSchedTaskGetDefault(nullptr));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
}

TEST(SchedTaskFree, RecordsAndLists)
{
    ExpectArgError(TARVSchedTaskFree(nullptr), "sched_task_free.cpp", "((void *)0) != pTask");

    TARV_SCHED_TASK *list = nullptr;
    // An empty list is a valid argument and succeeds; it is the missing list pointer at the end of
    // the test that is refused.
    EXPECT_EQ(0, TARVSchedTaskListFree(&list));
    EXPECT_EQ(nullptr, list);

    for (int i = 0; i < 3; ++i) {
        TARV_SCHED_TASK *task = TARVSchedTaskAlloc();
        ASSERT_NE(nullptr, task);
        // Each new task is put in front, so the list holds them in reverse order of allocation.
        task->next = list;
        list = task;
    }
    EXPECT_EQ(0, TARVSchedTaskListFree(&list));
    // Freeing the list also clears the caller's pointer, so it does not go on pointing at released
    // records.
    EXPECT_EQ(nullptr, list);
    ExpectArgError(TARVSchedTaskListFree(nullptr), "sched_task_list_free.cpp", "((void *)0) != ppList");
}

}  // namespace
