// Sorting task lists, and the name-list masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv_test.h"

namespace {

// A list of zero-filled tasks built from (id, name, state), in that order.
struct TaskList {
    // Public because the sort takes its address and changes which node comes first.
    TARV_SCHED_TASK *head = nullptr;
    TaskList(const std::vector<std::tuple<int32_t, const char *, int32_t>> &rows)
    {
        // Points at the link to fill next: head at first, then the next field of the last node.
        // Rows are thus appended in order without a special case for the first, and calloc has
        // already set the last link to null.
        TARV_SCHED_TASK **tail = &head;
        for (const auto &[id, name, state] : rows) {
            auto *t = static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK)));
            t->id = id;
            snprintf(t->szName, sizeof(t->szName), "%s", name);
            t->state = state;
            *tail = t;
            tail = &t->next;
        }
    }
    // Frees from whatever node is the head by then, so the sort must keep every node reachable
    // from it.
    ~TaskList() { TARVSchedTaskListFree(&head); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (const TARV_SCHED_TASK *t = head; t != nullptr; t = t->next)
            out.emplace_back(t->szName);
        return out;
    }
};

using Names = std::vector<std::string>;

TEST(SchedTaskListSort, ByKeyAndOrder)
{
    // Names and ids are picked to give the same order: "Backup", "Task 10", "Task 9", "backup"
    // goes with -1, 2, 5, 9. An unsigned comparison would put -1 last, and a natural-number one
    // would put "Task 9" before "Task 10".
    const std::vector<std::tuple<int32_t, const char *, int32_t>> rows = {
        {5, "Task 9", 2}, {2, "Task 10", 1}, {9, "backup", 0}, {-1, "Backup", 1},
    };
    const struct {
        const char *key;
        int order;
        Names names;
    } cases[] = {
        {"name", 1, {"Backup", "Task 10", "Task 9", "backup"}},  // byte-wise
        {"name", 0, {"backup", "Task 9", "Task 10", "Backup"}},
        {"id", 1, {"Backup", "Task 10", "Task 9", "backup"}},     // signed
        {"id", 0, {"backup", "Task 9", "Task 10", "Backup"}},
        {"id", 7, {"backup", "Task 9", "Task 10", "Backup"}},     // any order but 1 descends
        {"state", 1, {"backup", "Task 10", "Backup", "Task 9"}},  // disabled, enabled, NotExisted
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.order));
        // Rebuilt for each case because the sort relinks the list in place, and the order of equal
        // keys depends on the order going in.
        TaskList list(rows);
        ASSERT_EQ(0, TARVSchedTaskListSort(&list.head, c.key, c.order));
        EXPECT_EQ(c.names, list.Names());
    }
}

TEST(SchedTaskListSort, EqualKeysKeepTheirOrderAscendingAndReverseItDescending)
{
    const std::vector<std::tuple<int32_t, const char *, int32_t>> rows = {
        {1, "a", 1}, {2, "b", 0}, {3, "c", 1}, {4, "d", 0}, {5, "e", 1},
    };
    TaskList up(rows);
    ASSERT_EQ(0, TARVSchedTaskListSort(&up.head, "state", 1));
    EXPECT_EQ((Names{"b", "d", "a", "c", "e"}), up.Names());
    // Descending is the ascending result read backwards, ties included: b d a c e becomes e c a d
    // b. A stable descending sort would give a c e b d.
    TaskList down(rows);
    ASSERT_EQ(0, TARVSchedTaskListSort(&down.head, "state", 0));
    EXPECT_EQ((Names{"e", "c", "a", "d", "b"}), down.Names());

    // Keys that are not stored sort too; all equal here, so the order stays.
    TaskList unstored(rows);
    ASSERT_EQ(0, TARVSchedTaskListSort(&unstored.head, "next trigger time", 1));
    EXPECT_EQ((Names{"a", "b", "c", "d", "e"}), unstored.Names());
    // Sorts the list left by the previous call, still a to e. With all keys equal, descending
    // turns the whole list round.
    ASSERT_EQ(0, TARVSchedTaskListSort(&unstored.head, "backend", 0));
    EXPECT_EQ((Names{"e", "d", "c", "b", "a"}), unstored.Names());
}

// The order must be the one that swapping unequal neighbours until none is out of place
// gives, on lists with many equal keys, for a signed, an unsigned and a text key.
TEST(SchedTaskListSort, SameOrderAsNeighbourSwaps)
{
    // The fixed seed makes each run build the same lists, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const char *key : {"id", "run hour", "name"}) {
        for (int order : {1, 0}) {
            for (int round = 0; round < 20; ++round) {
                const int n = 1 + static_cast<int>(rng() % 40);
                std::vector<std::tuple<int32_t, const char *, int32_t>> rows;
                std::vector<std::string> names;
                // Only five different names for up to 40 tasks, which makes ties frequent.
                for (int i = 0; i < n; ++i)
                    names.push_back("n" + std::to_string(rng() % 5));
                // A second loop on purpose: the rows keep c_str() pointers, and growing the names
                // vector in the same loop could move the strings and leave those pointers
                // dangling.
                for (int i = 0; i < n; ++i)
                    rows.emplace_back(static_cast<int32_t>(rng() % 7) - 3, names[static_cast<size_t>(i)].c_str(), 0);
                TaskList list(rows);
                int i = 0;
                for (TARV_SCHED_TASK *t = list.head; t != nullptr; t = t->next, ++i) {
                    // Gives 0, 2147483647 or 4294967294. Read as signed, the last would be -2 and
                    // sort before 0.
                    t->runHour = static_cast<uint32_t>(rng() % 3) * 0x7FFFFFFFu;  // above INT32_MAX too
                    // Borrowed as a tag, since it is not a sort key in this test. It travels with
                    // its node and tells tasks with equal keys apart.
                    t->blListable = i;  // the node's original position
                }
                // Holds pointers to the nodes, so the reference sort reorders only this vector and
                // the list reaches the tested sort unchanged.
                std::vector<TARV_SCHED_TASK *> ref;
                for (TARV_SCHED_TASK *t = list.head; t != nullptr; t = t->next)
                    ref.push_back(t);
                // Compares instead of subtracting, because the difference of two 32-bit values can
                // overflow or lose its sign.
                auto cmp = [key](const TARV_SCHED_TASK *a, const TARV_SCHED_TASK *b) {
                    if (strcmp(key, "id") == 0)
                        return a->id < b->id ? -1 : a->id > b->id;
                    if (strcmp(key, "run hour") == 0)
                        return a->runHour < b->runHour ? -1 : a->runHour > b->runHour;
                    return strcmp(a->szName, b->szName);
                };
                for (bool swapped = true; swapped;) {
                    swapped = false;
                    for (size_t k = 1; k < ref.size(); ++k) {
                        // Strictly greater, so equal neighbours never pass each other and the
                        // reference stays stable; with >= the outer loop would never end on a tie.
                        if (cmp(ref[k - 1], ref[k]) > 0) {
                            std::swap(ref[k - 1], ref[k]);
                            swapped = true;
                        }
                    }
                }
                std::vector<int> expected;
                for (const TARV_SCHED_TASK *t : ref)
                    expected.push_back(t->blListable);
                // Matches the rule that descending is the reversed ascending order, ties included.
                if (order != 1)
                    std::reverse(expected.begin(), expected.end());

                ASSERT_EQ(0, TARVSchedTaskListSort(&list.head, key, order));
                std::vector<int> got;
                for (const TARV_SCHED_TASK *t = list.head; t != nullptr; t = t->next)
                    got.push_back(t->blListable);
                ASSERT_EQ(expected, got) << key << " order " << order << " n " << n;
            }
        }
    }
}

TEST(SchedTaskListSort, RefusalsLeaveTheListAlone)
{
    TaskList list({{2, "b", 1}, {1, "a", 1}});
    // Marks the error state with recognisable values. An unknown key must return -1 without
    // setting an error or writing to the log, so the marks have to survive both calls below.
    TLIBCErrSet(0x1234, "before", 7);
    tarvtest::SyslogClear();
    EXPECT_EQ(-1, TARVSchedTaskListSort(&list.head, "ID", 1));  // keys compare with case
    EXPECT_EQ(-1, TARVSchedTaskListSort(&list.head, "", 1));
    EXPECT_EQ((Names{"b", "a"}), list.Names());
    EXPECT_EQ(0x1234, TLIBCErrGet());
    EXPECT_STREQ("before", TLIBCErrGetFile());
    // Has to come before the calls further down, which do write to the log.
    EXPECT_TRUE(tarvtest::SyslogMessages().empty());

    TARV_SCHED_TASK *empty = nullptr;
    // An empty list counts as sorted here, but the function that takes a row index refuses it, so
    // a direct caller has to rule out the empty list itself.
    EXPECT_EQ(0, TARVSchedTaskListSort(&empty, "id", 1));
    EXPECT_EQ(-1, SchedTaskListSortByParm(&empty, 0, 1));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (NULL != *pTaskList)=[0]"));
    EXPECT_EQ(-1, TARVSchedTaskListSort(nullptr, "id", 1));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != pTaskList)=[0]"));
    EXPECT_EQ(-1, TARVSchedTaskListSort(&list.head, nullptr, 1));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (NULL != szKey)=[0]"));
    // One past the last usable index if rows run from 0 and match the 31 fields of the record; it
    // is refused as a bad parameter and the order is kept.
    EXPECT_EQ(-1, SchedTaskListSortByParm(&list.head, 31, 1));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_EQ((Names{"b", "a"}), list.Names());

    // One task stays as it is.
    TaskList one({{1, "only", 1}});
    ASSERT_EQ(0, SchedTaskListSortByParm(&one.head, 19, 0));
    EXPECT_EQ((Names{"only"}), one.Names());
    // The sort sets the links anew, so the last node must still end the list.
    EXPECT_EQ(nullptr, one.head->next);
}

// The position in this array is the position in the mask: Mon is 1 and Fri is 5, hence "0100010".
const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

TEST(SchedMask, FromAndToNameLists)
{
    // Names that are not in the array, such as "Holiday", and empty items between commas are
    // skipped without failing the call.
    const struct {
        const char *list;
        const char *mask;
    } from[] = {
        {"Mon,Fri", "0100010"},
        {"fri,MON,mon", "0100010"},  // case and repeats do not matter
        {"Sun,Sat,Holiday", "1000001"},
        {"", "0000000"},
        {"Mon,,Tue", "0110000"},
    };
    for (const auto &c : from) {
        SCOPED_TRACE(c.list);
        const char *mask = TARVSchedMaskFromNameList(c.list, kDays, 7);
        ASSERT_NE(nullptr, mask);
        EXPECT_STREQ(c.mask, mask);
    }
    // In the last row only "0000011" is read, the first 7 characters, so positions 5 and 6 give
    // Fri and Sat.
    const struct {
        const char *mask;
        const char *list;
    } to[] = {
        {"0100010", "Mon,Fri"},
        {"1111111", "Sun,Mon,Tue,Wed,Thu,Fri,Sat"},
        {"0000000", ""},
        {"x000001", "Sun,Sat"},    // anything but '0' marks
        {"00000111111", "Fri,Sat"},  // only the first n characters count
    };
    for (const auto &c : to) {
        SCOPED_TRACE(c.mask);
        const char *list = TARVSchedMaskToNameList(c.mask, kDays, 7);
        ASSERT_NE(nullptr, list);
        EXPECT_STREQ(c.list, list);
    }

    // Each function has a buffer of its own, which its next call overwrites.
    char *first = TARVSchedMaskToNameList("1000000", kDays, 7);
    // Called between the two uses of first to show that the directions do not share a buffer;
    // otherwise first would now read "0010000".
    char *mask = TARVSchedMaskFromNameList("Tue", kDays, 7);
    EXPECT_STREQ("Sun", first);
    EXPECT_STREQ("0010000", mask);
    // The same address comes back with new contents, so a caller that needs a result beyond the
    // next call has to copy it.
    EXPECT_EQ(first, TARVSchedMaskToNameList("0000001", kDays, 7));
    EXPECT_STREQ("Sat", first);

    // Six characters for seven names are refused, while a mask that is too long is accepted and
    // its tail ignored.
    EXPECT_EQ(nullptr, TARVSchedMaskToNameList("010001", kDays, 7));  // shorter than n
    EXPECT_EQ(nullptr, TARVSchedMaskToNameList(nullptr, kDays, 7));
    EXPECT_EQ(nullptr, TARVSchedMaskToNameList("0100010", nullptr, 7));
    EXPECT_EQ(nullptr, TARVSchedMaskFromNameList(nullptr, kDays, 7));
    EXPECT_EQ(nullptr, TARVSchedMaskFromNameList("Mon", nullptr, 7));
    EXPECT_EQ(nullptr, TARVSchedMaskFromNameList("Mon", kDays, 0));
}

}  // namespace
