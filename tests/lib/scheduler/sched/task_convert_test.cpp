/*
 * Exercises the conversion between a task record and the string hash it is stored as, in both
 * directions, along with the enum name lookups used on the way. Tests start from a zero-filled
 * record or from a minimal set of required keys, change what they are about, convert, and compare
 * fields, pairs, error codes and log text. Records and hash tables are held by small owners, so an
 * assertion that leaves a test early still frees them. The error code and the captured log outlive
 * a single call, so where a check depends on fresh values the test resets them first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sched_enum_lists.h"
#include "tarv/encoding.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/sched.h"
#include "tarv/tarvschedsetter.h"
#include "tarv_test.h"

namespace {

struct TaskDeleter {
    // Records come from calloc, so they have to go back through free; the default deleter of
    // unique_ptr would use delete.
    void operator()(TARV_SCHED_TASK *p) const { free(p); }
};
using TaskPtr = std::unique_ptr<TARV_SCHED_TASK, TaskDeleter>;
struct HashDeleter {
    void operator()(TLIBSZHASH *h) const { TLIBCSzHashFree(h); }
};

TaskPtr ZeroTask()
{
    // Zero filling makes the text fields empty strings and the link null, so a test can tell a
    // written field from an untouched one by giving it a nonzero value beforehand.
    return TaskPtr(static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK))));
}

class Hash {
public:
    Hash() : hash_(TLIBCSzHashAlloc(512)) {}
    // Delegates to the allocating constructor first. The object then counts as constructed, so the
    // destructor releases the table even if copying the pairs throws.
    Hash(const std::map<std::string, std::string> &pairs) : Hash()
    {
        for (const auto &[key, value] : pairs)
            Set(key, value);
    }
    ~Hash() { TLIBCSzHashFree(hash_); }
    // Copying is disabled because two owners would free the same table.
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;
    TLIBSZHASH *get() const { return hash_; }
    // Gives out the address of the pointer, not a copy, so that when a library call replaces the
    // table this object goes on to use and free the new one.
    TLIBSZHASH **addr() { return &hash_; }
    void Set(const std::string &key, const std::string &value)
    {
        // A failing ASSERT returns from Set only; the calling test is marked as failed but carries
        // on.
        ASSERT_GE(TLIBCSzHashSetValue(&hash_, key.c_str(), value.c_str()), 0);
    }
    void Remove(const std::string &key) { TLIBCSzHashRemoveKey(hash_, key.c_str()); }
    // Copies keys and values into a std::map, so the result stays usable after the key list is
    // freed and the hash changes. It also lets tests count the pairs and look one up without
    // regard to the hash's own order.
    std::map<std::string, std::string> Pairs() const
    {
        std::map<std::string, std::string> pairs;
        TLIBSZLIST *keys = TLIBCSzListAlloc(512);
        // The list is passed by address, so the pointer read in the loop and freed afterwards is
        // the one the call leaves behind.
        const int n = TLIBCSzHashEnumKey(hash_, &keys);
        for (int i = 0; i < n; ++i) {
            const char *key = TLIBCSzListGet(keys, i);
            pairs[key] = TLIBCSzHashGetValue(hash_, key);
        }
        TLIBCSzListFree(keys);
        return pairs;
    }

private:
    TLIBSZHASH *hash_;
};

std::string Base64(const std::string &text)
{
    // Base64 gives 4 characters for each started group of 3 bytes. The integer division can round
    // down, and the extra 8 cover that, the padding and the terminator: 9 bytes give 12 + 8 = 20,
    // of which 12 and a terminator are used.
    std::string out(text.size() * 4 / 3 + 8, '\0');
    TARVEncodingBase64Encode(reinterpret_cast<const unsigned char *>(text.data()),
                             static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()), 0, 0);
    // Going through c_str() ends the result at the first zero byte and so drops the unused tail of
    // the buffer.
    return out.c_str();
}

// A stored section holding only the required keys.
std::map<std::string, std::string> RequiredPairs()
{
    // Keys left out here, such as "owner" or "start year", are the ones with defaults. The refusal
    // cases remove some of these ten to show that they have none.
    return {{"id", "4"},        {"run hour", "3"},   {"run min", "30"},    {"name", "Clean"},
            {"app", "backup"},  {"app name", "Bk"},  {"action", "clean"},  {"cmd", Base64("/bin/true")},
            {"state", "enabled"}, {"type", "weekly"}};
}

// Every field set through the setters to a value that is no default.
TaskPtr FullTask(const std::string &cmd)
{
    auto t = ZeroTask();
    TARV_SCHED_TASK *p = t.get();
    TARVSchedTaskSetBackend(p, -2);
    TARVSchedTaskSetID(p, 2147483647);
    // The largest unsigned value: passed through a signed 32-bit number anywhere on the way, it
    // would come back as -1.
    TARVSchedTaskSetOwner(p, 4294967295u);
    // The newline is deliberate, since the name is stored as plain text and the round trip expects
    // a blank in its place.
    TARVSchedTaskSetName(p, "first line\nsecond line");
    TARVSchedTaskSetEnabled(p, 0);
    TARVSchedTaskSetTypeMonthly(p);
    TARVSchedTaskSetWeek(p, "0101011");
    TARVSchedTaskSetStartYear(p, 2031);
    TARVSchedTaskSetStartMonth(p, 11);
    TARVSchedTaskSetStartDay(p, 29);
    TARVSchedTaskSetRunHour(p, 23);
    TARVSchedTaskSetRunMin(p, 59);
    TARVSchedTaskSetRepeatHour(p, 4);
    TARVSchedTaskSetLastWorkHour(p, 22);
    TARVSchedTaskSetEditDialog(p, "My.Dialog");
    TARVSchedTaskSetEditForm(p, "My.Form");
    TARVSchedTaskSetSimpleEditForm(p, 1);
    TARVSchedTaskSetListable(p, 0);
    TARVSchedTaskSetCanEditName(p, 0);
    TARVSchedTaskSetCanEditOwner(p, 0);
    TARVSchedTaskSetCanRunAppSameTime(p, 0);
    TARVSchedTaskSetCanRunTaskSameTime(p, 1);
    TARVSchedTaskSetCanRunFromUI(p, 0);
    TARVSchedTaskSetCanDeleteFromUI(p, 0);
    TARVSchedTaskSetCanEditFromUI(p, 0);
    TARVSchedTaskSetApp(p, "SYNO.app");
    TARVSchedTaskSetAppName(p, "#schedule:power_on_off#");
    TARVSchedTaskSetAppArgs(p, "--a=1 --b='x y'");
    TARVSchedTaskSetAction(p, "Run it");
    TARVSchedTaskSetCmd(p, cmd.c_str());
    return t;
}

// Compares 31 fields by hand and leaves out the list link. A field added to the record is not
// checked until it gets a line here.
void ExpectSameTask(const TARV_SCHED_TASK &a, const TARV_SCHED_TASK &b)
{
// The stringised member name is added to the message, so a failure says which field differs.
#define SAME_NUMBER(m) EXPECT_EQ(a.m, b.m) << #m
// Wrapping both sides in std::string compares the contents; the bare arrays would be compared by
// address.
#define SAME_TEXT(m) EXPECT_EQ(std::string(a.m), std::string(b.m)) << #m
    SAME_NUMBER(backend);
    SAME_NUMBER(id);
    SAME_NUMBER(owner);
    SAME_TEXT(szName);
    SAME_TEXT(szNextTriggerTime);
    SAME_NUMBER(state);
    SAME_NUMBER(type);
    SAME_TEXT(szWeek);
    SAME_NUMBER(startYear);
    SAME_NUMBER(startMonth);
    SAME_NUMBER(startDay);
    SAME_NUMBER(runHour);
    SAME_NUMBER(runMin);
    SAME_NUMBER(repeatHour);
    SAME_NUMBER(lastWorkHour);
    SAME_TEXT(szEditDialog);
    SAME_TEXT(szEditForm);
    SAME_NUMBER(blSimpleEditForm);
    SAME_NUMBER(blListable);
    SAME_NUMBER(blCanEditName);
    SAME_NUMBER(blCanEditOwner);
    SAME_NUMBER(blCanRunAppSameTime);
    SAME_NUMBER(blCanRunTaskSameTime);
    SAME_NUMBER(blCanRunFromUI);
    SAME_NUMBER(blCanDeleteFromUI);
    SAME_NUMBER(blCanEditFromUI);
    SAME_TEXT(szApp);
    SAME_TEXT(szAppName);
    SAME_TEXT(szAppArgs);
    SAME_TEXT(szAction);
    SAME_TEXT(szCmd);
#undef SAME_NUMBER
#undef SAME_TEXT
}

TEST(SchedTaskConvert, RoundTripOfAFullTask)
{
    // The longest command the record holds, with a newline inside.
    std::string cmd = "echo one\necho two; ";
    // Pads the 19 characters above with 'c' up to one less than the field size, leaving room for
    // the terminator: 19 + 16364 = 16383.
    cmd += std::string(TARV_SCHED_CMD_SIZE - 1 - cmd.size(), 'c');
    ASSERT_EQ(16383u, cmd.size());
    auto task = FullTask(cmd);
    // Makes sure the setter has not cut the command before the conversion itself is judged.
    ASSERT_EQ(cmd, task->szCmd);

    Hash hash;
    // Planted so that the check further down proves that writing a task empties the hash first and
    // does not merge into it.
    hash.Set("stale key", "from before");
    ASSERT_EQ(0, TARVSchedTaskToHash(hash.addr(), task.get()));

    const auto pairs = hash.Pairs();
    // 31 compared fields less the two that are not stored, "backend" and "next trigger time".
    EXPECT_EQ(29u, pairs.size());
    EXPECT_EQ(0u, pairs.count("stale key"));
    EXPECT_EQ(0u, pairs.count("backend"));
    EXPECT_EQ(0u, pairs.count("next trigger time"));
    // Two inputs held a newline: the one in the name turns into a blank, and the one in the
    // command disappears inside the Base64 text.
    for (const auto &[key, value] : pairs)
        EXPECT_EQ(std::string::npos, value.find('\n')) << key;
    EXPECT_EQ("2147483647", pairs.at("id"));
    EXPECT_EQ("4294967295", pairs.at("owner"));
    EXPECT_EQ("disabled", pairs.at("state"));
    EXPECT_EQ("monthly", pairs.at("type"));
    EXPECT_EQ("0", pairs.at("listable"));
    EXPECT_EQ("first line second line", pairs.at("name"));
    EXPECT_EQ(Base64(cmd), pairs.at("cmd"));
    // 16383 bytes become 21844 characters, so the stored text cannot be decoded by first copying
    // it into the command field.
    EXPECT_GT(pairs.at("cmd").size(), sizeof(task->szCmd)) << "the stored form is longer than the field";

    auto back = ZeroTask();
    // Neither zero nor the -2 of the source task, so both a reset and a stray copy of this
    // unstored field would show up.
    back->backend = -3;
    strcpy(back->szNextTriggerTime, "2030-01-01 00:00");
    ASSERT_EQ(0, TARVSchedTaskFromHash(back.get(), hash.get()));

    // The name's newline is stored as a blank; the rows that are not stored stay as they were.
    auto expected = FullTask(cmd);
    strcpy(expected->szName, "first line second line");
    expected->backend = -3;
    strcpy(expected->szNextTriggerTime, "2030-01-01 00:00");
    ExpectSameTask(*expected, *back);
}

TEST(SchedTaskConvert, AbsentKeysTakeTheTableDefaults)
{
    Hash hash(RequiredPairs());
    // The number ends at the first character that is not a digit, giving 12. Unsigned fields are
    // stricter and refuse trailing characters, as "2012x" for the year shows among the refusals.
    hash.Set("id", "12x");  // signed numbers read what strtol reads
    auto task = ZeroTask();
    ASSERT_EQ(0, TARVSchedTaskFromHash(task.get(), hash.get()));
    EXPECT_EQ(12, task->id);
    EXPECT_EQ(0u, task->owner);
    EXPECT_EQ(2012u, task->startYear);
    EXPECT_EQ(1u, task->startMonth);
    EXPECT_EQ(1u, task->startDay);
    EXPECT_EQ(3u, task->runHour);
    EXPECT_EQ(30u, task->runMin);
    EXPECT_EQ(0u, task->repeatHour);
    EXPECT_EQ(0u, task->lastWorkHour);
    EXPECT_STREQ("1111111", task->szWeek);
    EXPECT_STREQ("TARV.QMX.TaskScheduler.EditDialog", task->szEditDialog);
    EXPECT_STREQ("", task->szEditForm);
    EXPECT_STREQ("", task->szAppArgs);
    EXPECT_EQ(1, task->blCanEditOwner);
    EXPECT_EQ(1, task->blCanEditName);
    EXPECT_EQ(1, task->blListable);
    EXPECT_EQ(1, task->blCanRunFromUI);
    EXPECT_EQ(1, task->blCanDeleteFromUI);
    EXPECT_EQ(1, task->blCanEditFromUI);
    EXPECT_EQ(1, task->blCanRunAppSameTime);
    EXPECT_EQ(0, task->blCanRunTaskSameTime);
    EXPECT_EQ(0, task->blSimpleEditForm);
    EXPECT_EQ(TARV_SCHED_STATE_ENABLED, task->state);
    EXPECT_EQ(TARV_SCHED_TYPE_WEEKLY, task->type);
    EXPECT_STREQ("/bin/true", task->szCmd);
}

TEST(SchedTaskConvert, UnknownEnumNamesLeaveTheField)
{
    Hash hash(RequiredPairs());
    hash.Set("state", "Enabled");  // names compare byte for byte
    hash.Set("type", "hourly");
    auto task = ZeroTask();
    // Both fields start with values other than those the required pairs would give, so the checks
    // can tell "left alone" from "set to a default". An unknown name is not an error: the call
    // still returns 0.
    task->state = TARV_SCHED_STATE_NOT_EXISTED;
    task->type = TARV_SCHED_TYPE_YEARLY;
    ASSERT_EQ(0, TARVSchedTaskFromHash(task.get(), hash.get()));
    EXPECT_EQ(TARV_SCHED_STATE_NOT_EXISTED, task->state);
    EXPECT_EQ(TARV_SCHED_TYPE_YEARLY, task->type);

    // Writing: a value without a name is left out, NotExisted has one.
    task->type = 7;
    Hash out;
    ASSERT_EQ(0, TARVSchedTaskToHash(out.addr(), task.get()));
    const auto pairs = out.Pairs();
    EXPECT_EQ(0u, pairs.count("type"));
    EXPECT_EQ("NotExisted", pairs.at("state"));
}

// One change to the required pairs, with the error code and the piece of log text it must produce.
struct Refusal {
    const char *what;
    const char *key;    // changed key
    const char *value;  // nullptr: removed
    int code;
    const char *log;
};

TEST(SchedTaskConvert, FromHashRefusals)
{
    // The parm_table numbers are row positions, so reordering that table changes the expected
    // logs. Of the two bad commands, "L2Jpbm" fails on its length, 6 not being a multiple of 4,
    // while "rm -rf /" has 8 characters and fails on the blanks and the dash, which are outside
    // the alphabet.
    const Refusal cases[] = {
        {"no run min", "run min", nullptr, TLIB_ERR_NOT_FOUND, "Get hash value failed. key:[run min]. [0x2000 "},
        {"no name", "name", nullptr, TLIB_ERR_NOT_FOUND, "Get hash value failed. key:[name]. [0x2000 "},
        {"no cmd", "cmd", nullptr, TLIB_ERR_NOT_FOUND, "Get hash value failed. key:[cmd]. [0x2000 "},
        {"no state", "state", nullptr, TLIB_ERR_NOT_FOUND, "Get hash value failed. key:[state]. [0x2000 "},
        {"bad year", "start year", "2012x", TLIB_ERR_BAD_FORMAT, "parm_table[12].fnFromHashStr failed."},
        {"owner beyond 32 bits", "owner", "4294967296", TLIB_ERR_BAD_FORMAT, "parm_table[11].fnFromHashStr failed."},
        {"run hour far beyond", "run hour", "99999999999999999999999", TLIB_ERR_BAD_FORMAT,
         "parm_table[15].fnFromHashStr failed."},
        {"cmd of 6 characters", "cmd", "L2Jpbm", TLIB_ERR_BAD_FORMAT, "Base64 decoding failed. [L2Jpbm] [0x4000 "},
        {"cmd not Base64", "cmd", "rm -rf /", TLIB_ERR_BAD_FORMAT, "Base64 decoding failed. [rm -rf /] [0x4000 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh hash for each case keeps one case's removed or broken key from causing the next
        // one's failure.
        Hash hash(RequiredPairs());
        if (c.value == nullptr)
            hash.Remove(c.key);
        else
            hash.Set(c.key, c.value);
        auto task = ZeroTask();
        // Cleared for each case, so that a message left by an earlier one cannot satisfy the check
        // below.
        tarvtest::SyslogClear();
        EXPECT_EQ(-1, TARVSchedTaskFromHash(task.get(), hash.get()));
        EXPECT_EQ(c.code, TLIBCErrGet());
        EXPECT_TRUE(tarvtest::SyslogContains(c.log)) << c.log;
        EXPECT_EQ(0u, task->owner) << "an owner beyond 32 bits must not become root or anyone";
    }
}

TEST(SchedTaskConvert, CommandThatDoesNotFitIsRefusedNotCut)
{
    Hash hash(RequiredPairs());
    // Decodes to 16384 bytes, exactly one more than fits beside the terminator. The round trip
    // covers the longest command that is accepted, so the two tests pin the limit from both sides.
    hash.Set("cmd", Base64(std::string(TARV_SCHED_CMD_SIZE, 'c')));
    auto task = ZeroTask();
    EXPECT_EQ(-1, TARVSchedTaskFromHash(task.get(), hash.get()));
    EXPECT_EQ(TLIB_ERR_BAD_FORMAT, TLIBCErrGet());

    // A present but empty command is valid and gives an empty field, whereas a missing "cmd" key
    // is refused.
    hash.Set("cmd", "");
    ASSERT_EQ(0, TARVSchedTaskFromHash(task.get(), hash.get()));
    EXPECT_STREQ("", task->szCmd);
}

TEST(SchedTaskConvert, ArgumentChecks)
{
    Hash hash(RequiredPairs());
    auto task = ZeroTask();
    TLIBSZHASH *none = nullptr;
    // The calls run while this array is being initialised, so all five have logged before the loop
    // looks at the first message. The texts contain the checked expression as the library spells
    // it, NULL in some and ((void *)0) in others, so rewording a check there breaks the match.
    const struct {
        int result;
        const char *log;
    } cases[] = {
        {TARVSchedTaskFromHash(task.get(), nullptr), "Invaild Argument (((void *)0) != pHash)=[0]"},
        {TARVSchedTaskFromHash(nullptr, hash.get()), "Invaild Argument (NULL != pTask)=[0]"},
        {TARVSchedTaskToHash(nullptr, task.get()), "Invaild Argument (((void *)0) != ppHash)=[0]"},
        {TARVSchedTaskToHash(&none, task.get()), "Invaild Argument (((void *)0) != *ppHash)=[0]"},
        {TARVSchedTaskToHash(hash.addr(), nullptr), "Invaild Argument (NULL != pTask)=[0]"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(-1, c.result) << c.log;
        EXPECT_TRUE(tarvtest::SyslogContains(c.log)) << c.log;
    }
}

// Numbers are read and written at the fields' own 32-bit width.
TEST(SchedTaskConvert, NumberTexts)
{
    // A result of -1 does not mean an untouched field: "7 " leaves 7 and "abc" leaves 0, while
    // 18446744073709551617, which is 2^64 + 1, leaves the preset 99. A signed id clamps instead:
    // 4294967297 gives INT32_MAX and not the 1 that cutting to 32 bits would give.
    const struct {
        const char *key;
        const char *text;
        int result;
        long long value;  // of the field afterwards
    } cases[] = {
        {"owner", "4294967295", 0, 4294967295LL},
        {"owner", "1026", 0, 1026},
        {"owner", "", 0, 0},
        {"owner", " 7", 0, 7},
        {"owner", "7 ", -1, 7},  // trailing characters refused, the number kept
        {"owner", "abc", -1, 0},
        {"owner", "18446744073709551617", -1, 99},  // refused, the field untouched
        {"id", "4294967297", 0, INT32_MAX},          // clamps as the 32-bit strtol does
        {"id", "-4294967297", 0, INT32_MIN},
        {"id", "-1", 0, -1},
        {"id", "x", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        Hash hash(RequiredPairs());
        hash.Set(c.key, c.text);
        auto task = ZeroTask();
        // A preset that no input here produces, so 99 afterwards can only mean that the field was
        // not written.
        task->owner = 99;
        EXPECT_EQ(c.result, TARVSchedTaskFromHash(task.get(), hash.get()));
        // long long holds the full range of both the signed id and the unsigned owner, so one
        // expected column serves both.
        const long long got = std::string(c.key) == "owner" ? static_cast<long long>(task->owner)
                                                             : static_cast<long long>(task->id);
        EXPECT_EQ(c.value, got);
    }

    auto task = ZeroTask();
    task->id = INT32_MIN;
    task->owner = UINT32_MAX;
    // Zero is written out as "0"; it is neither skipped nor replaced by the 2012 that an absent
    // key reads as.
    task->startYear = 0;
    Hash out;
    ASSERT_EQ(0, TARVSchedTaskToHash(out.addr(), task.get()));
    const auto pairs = out.Pairs();
    EXPECT_EQ("-2147483648", pairs.at("id"));
    EXPECT_EQ("4294967295", pairs.at("owner"));
    EXPECT_EQ("0", pairs.at("start year"));
}

TEST(SchedEnum, Lookups)
{
    EXPECT_STREQ("NotExisted", TARVSchedEnumValueToName(tarv_sched_state_enum, 2));
    EXPECT_STREQ("yearly", TARVSchedEnumValueToName(tarv_sched_type_enum, 4));
    EXPECT_EQ(0, TARVSchedEnumNameToValue(tarv_sched_type_enum, "once"));
    EXPECT_EQ(1, TARVSchedEnumNameToValue(tarv_sched_state_enum, "enabled"));

    // Reset before each failing lookup, so that the second "not found" code must come from the
    // second call and not linger from the first.
    TLIBCErrSetCode(0);
    EXPECT_EQ(nullptr, TARVSchedEnumValueToName(tarv_sched_state_enum, 3));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());
    TLIBCErrSetCode(0);
    EXPECT_EQ(-1, TARVSchedEnumNameToValue(tarv_sched_state_enum, "Enabled"));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());

    EXPECT_EQ(nullptr, TARVSchedEnumValueToName(nullptr, 1));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != enum_list)=[0]"));
    // A null name returns the same -1 as an unknown one; only the error code, bad parameter
    // against not found, tells them apart.
    EXPECT_EQ(-1, TARVSchedEnumNameToValue(tarv_sched_type_enum, nullptr));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (NULL != szName)=[0]"));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
}

}  // namespace
