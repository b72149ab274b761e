/*
 * Checks how a set of RAID arrays and a partition plan are turned into a linked list of RAID
 * actions. The cases build a space and a plan, call TARVSpaceRaidActionDecide on them, and copy
 * the resulting list into plain values that can be compared with the expected ones. Failing
 * decisions are checked by return code, by a result pointer left null and, where a message is
 * expected, by the line written to the system log. A last test drives the list functions directly,
 * without a space or a plan. Spaces, plans and decided lists are held by owning pointers, so an
 * assertion that leaves a test early still releases them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plan_fixture.h"
#include "space_fixture.h"
#include "tarv/error.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using plantest::Node;
using plantest::PlanPtr;
using plantest::Raid;
using plantest::Space;
using plantest::SpacePtr;

constexpr int D = RAID_DISK_NORMAL;
constexpr int F = RAID_DISK_FAILED;

// Passes the head of a list to the list free function, so one ActionsPtr stands for the whole
// chain and its nodes must not be freed one by one.
struct ActionsFree {
    void operator()(SPACE_RAID_ACTION *a) const { TARVSpaceRaidActionListFree(a); }
};
using ActionsPtr = std::unique_ptr<SPACE_RAID_ACTION, ActionsFree>;

// A copy of one action that owns its strings, so it can be compared and printed without touching
// the list it came from.
struct Act {
    int action;
    std::string raidPath;
    RAID_LEVEL level;
    std::vector<std::string> devices;
    // Device order counts: the same two devices listed the other way round make a different
    // action.
    bool operator==(const Act &o) const
    {
        return action == o.action && raidPath == o.raidPath && level == o.level && devices == o.devices;
    }
};
// googletest finds this through the argument type and uses it when a comparison fails; without it
// the failure would show raw bytes.
std::ostream &operator<<(std::ostream &os, const Act &a)
{
    os << "{" << a.action << " " << a.raidPath << " " << a.level;
    for (const auto &d : a.devices)
        os << " " << d;
    return os << "}";
}

// Follows the next pointers and keeps list order. A null list gives an empty vector, which is what
// a case with an empty expectation compares against.
std::vector<Act> Acts(const SPACE_RAID_ACTION *list)
{
    std::vector<Act> out;
    for (; list != nullptr; list = list->next)
        out.push_back({list->action, list->szRaidPath, list->level, plantest::Items(list->pDevices)});
    return out;
}

// md2 and md3 exist, so new arrays take md4 and up.
class SpaceRaidAction : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        spacetest::AddArray("md2", 1, {"sdb5", "sdc5"});
        spacetest::AddArray("md3", 1, {"sdb6", "sdc6"});
    }
};

TEST_F(SpaceRaidAction, HybridDecisionsByArrayAndPlan)
{
    // Constants rather than variables, so the lambdas below can use them without capturing
    // anything.
    constexpr RAID_LEVEL R1 = RAID_LEVEL_RAID1, R5 = RAID_LEVEL_RAID5, R6 = RAID_LEVEL_RAID6;
    const std::string md2 = "/dev/md2";
    struct Case {
        const char *name;
        // A function rather than a ready vector, so the arrays are allocated when the loop reaches
        // their case. A lambda without captures converts to this plain pointer type.
        std::vector<RAID_INFO *> (*raids)();
        // The first number of a node becomes the partition suffix: node 5 with /dev/sdd yields
        // /dev/sdd5. In these cases node 5 acts on md2, whose members are partitions 5, while
        // nodes 7 and 8 match no member and lead to new arrays.
        std::vector<Node> plan;
        int redundancy;
        std::vector<Act> expect;
    } cases[] = {
        {"one-disk mirror gets one disk", [] { return std::vector<RAID_INFO *>{Raid(2, R1, {{"/dev/sdb5"}}, 1)}; },
         {{5, 100, {"/dev/sdd"}}}, 1, {{7, md2, R1, {"/dev/sdd5"}}}},
        {"one-disk mirror gets two disks", [] { return std::vector<RAID_INFO *>{Raid(2, R1, {{"/dev/sdb5"}}, 1)}; },
         {{5, 100, {"/dev/sdd", "/dev/sde"}}}, 1, {{8, md2, R1, {"/dev/sdd5"}}, {5, md2, R1, {"/dev/sde5"}}}},
        {"healthy mirror migrates with its second member",
         [] { return std::vector<RAID_INFO *>{Raid(2, R1, {{"/dev/sdb5"}, {"/dev/sdc5"}})}; },
         {{5, 100, {"/dev/sdd"}}}, 1, {{8, md2, R1, {"/dev/sdc5"}}, {5, md2, R1, {"/dev/sdd5"}}}},
        // The in-sync member is kept: the failed one is the device re-created.
        {"degraded mirror listing the failed member first",
         [] {
             // The failed sdb5 comes first and the healthy sdc5 second. Action 8 must name sdb5
             // here but names the second member in the healthy case above, so the choice follows
             // member state and not position alone.
             return std::vector<RAID_INFO *>{
                 Raid(2, R1, {{"/dev/sdb5", F}, {"/dev/sdc5", D}}, 2, RAID_STATUS_DEGRADED)};
         },
         {{5, 100, {"/dev/sdd", "/dev/sde"}}}, 1,
         {{8, md2, R1, {"/dev/sdb5"}}, {5, md2, R1, {"/dev/sdd5", "/dev/sde5"}}}},
        {"degraded raid5 gets three disks",
         [] {
             // Three slots with two members leave one slot open. Of the three planned disks, sdd5
             // goes to action 4 for that slot, and sde5 and sdf5 go to action 5.
             return std::vector<RAID_INFO *>{
                 Raid(2, R5, {{"/dev/sdb5"}, {"/dev/sdc5"}}, 3, RAID_STATUS_DEGRADED)};
         },
         {{5, 100, {"/dev/sdd", "/dev/sde", "/dev/sdf"}}}, 1,
         {{4, md2, R5, {"/dev/sdd5"}}, {5, md2, R5, {"/dev/sde5", "/dev/sdf5"}}}},
        {"new slice on two disks", [] { return std::vector<RAID_INFO *>{Raid(2, R1, {{"/dev/sdb5"}, {"/dev/sdc5"}})}; },
         {{7, 100, {"/dev/sdb", "/dev/sdc"}}}, 1, {{1, "/dev/md4", R1, {"/dev/sdb7", "/dev/sdc7"}}}},
        {"new slice on three disks", [] { return std::vector<RAID_INFO *>{Raid(2, R1, {{"/dev/sdb5"}, {"/dev/sdc5"}})}; },
         {{7, 100, {"/dev/sdb", "/dev/sdc", "/dev/sdd"}}}, 1,
         {{1, "/dev/md4", R5, {"/dev/sdb7", "/dev/sdc7", "/dev/sdd7"}}}},
        {"redundancy 2 needs four disks",
         [] { return std::vector<RAID_INFO *>{Raid(2, R1, {{"/dev/sdb5"}, {"/dev/sdc5"}})}; },
         {{7, 100, {"/dev/sdb", "/dev/sdc", "/dev/sdd"}}}, 2, {}},
        {"redundancy 2 on four disks", [] { return std::vector<RAID_INFO *>{Raid(2, R1, {{"/dev/sdb5"}, {"/dev/sdc5"}})}; },
         {{7, 100, {"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde"}}}, 2,
         {{1, "/dev/md4", R6, {"/dev/sdb7", "/dev/sdc7", "/dev/sdd7", "/dev/sde7"}}}},
        // Each new array of one decision has a path of its own.
        {"two new slices", [] { return std::vector<RAID_INFO *>{Raid(2, R1, {{"/dev/sdb5"}, {"/dev/sdc5"}})}; },
         {{7, 100, {"/dev/sdb", "/dev/sdc"}}, {8, 50, {"/dev/sdb", "/dev/sdc"}}}, 1,
         {{1, "/dev/md4", R1, {"/dev/sdb7", "/dev/sdc7"}}, {1, "/dev/md5", R1, {"/dev/sdb8", "/dev/sdc8"}}}},
    };
    for (const Case &c : cases) {
        SpacePtr space(Space(SPACE_DEVICE_HYBRID, c.raids(), c.redundancy));
        PlanPtr plan(plantest::MakePlan(c.plan));
        SPACE_RAID_ACTION *raw = nullptr;
        // Stops the test on failure, because the checks that follow read the decided list.
        ASSERT_EQ(TARVSpaceRaidActionDecide(SPACE_TASK_EXPAND, space.get(), plan.get(), &raw), 0) << c.name;
        ActionsPtr actions(raw);
        EXPECT_EQ(Acts(raw), c.expect) << c.name;
        // The plan keeps only the disks no action took.
        for (SPACE_PARTITION_LIST *n = plan.get(); n != nullptr; n = n->next)
            if (!c.expect.empty()) {
                // Cases that expect no action are exempt, since there nothing took the disks.
                EXPECT_EQ(n->pDisks->nItem, 0) << c.name;
            }
    }
}

// An array that cannot be worked with fails the whole decision with -1 instead of being skipped.
TEST_F(SpaceRaidAction, ArraysThatCannotTakeDisksFailTheDecision)
{
    struct Case {
        const char *name;
        RAID_INFO *(*raid)();
        // For the three-slot mirror the message carries the slot count of 3, not the two members
        // listed.
        const char *line;
    } cases[] = {
        {"crashed", [] { return Raid(2, RAID_LEVEL_RAID5, {{"/dev/sdb5"}}, 3, RAID_STATUS_CRASHED); },
         "RAID should not be crashed"},
        {"raid10", [] { return Raid(2, RAID_LEVEL_RAID10, {{"/dev/sdb5"}, {"/dev/sdc5"}}); },
         "QVA RAID should not contains RAID other than RAID 1/5/6"},
        {"three-slot mirror", [] { return Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb5"}, {"/dev/sdc5"}}, 3); },
         "illegal designed disk count: 3 "},
    };
    for (const Case &c : cases) {
        // Emptied for each case, so a message left by an earlier one cannot satisfy the check.
        tarvtest::SyslogClear();
        SpacePtr space(Space(SPACE_DEVICE_HYBRID, {c.raid()}));
        // Node 7 needs no existing array and node 5 meets the bad one. The null result checked
        // below therefore also rules out handing back a partial list with just the new array in
        // it.
        PlanPtr plan(plantest::MakePlan({{7, 100, {"/dev/sdd", "/dev/sde"}}, {5, 100, {"/dev/sdd"}}}));
        SPACE_RAID_ACTION *actions = nullptr;
        EXPECT_EQ(TARVSpaceRaidActionDecide(SPACE_TASK_EXPAND, space.get(), plan.get(), &actions), -1) << c.name;
        EXPECT_EQ(actions, nullptr) << c.name;
        EXPECT_TRUE(tarvtest::SyslogContains(c.line)) << c.name;
    }
}

TEST_F(SpaceRaidAction, RefusedSpacesAndTasks)
{
    struct Case {
        int deviceType, task, rc;
        // Null where no message is checked. That row, type 7, returns 0 and still decides nothing,
        // so success does not imply a list.
        const char *line;
    } cases[] = {
        {2, 5, -1, "Not support customize and Multiple RAID yet"},
        {6, 5, -1, "Not support customize and Multiple RAID yet"},
        {3, 5, -1, "Single Disk Space can not decide RAID action"},
        {4, 5, -1, "Not support old EBox RAID yet"},
        {5, 4, -1, "Not support old EBox RAID yet"},
        {1, 6, -1, "Not support task for sysdef RAID: 6"},
        {7, 5, 0, nullptr},
    };
    for (const Case &c : cases) {
        tarvtest::SyslogClear();
        // The array and the plan are the same in each row, so the outcome depends on the device
        // type and the task alone.
        SpacePtr space(Space(c.deviceType, {Raid(2, RAID_LEVEL_RAID5, {{"/dev/sdb5"}})}));
        PlanPtr plan(plantest::MakePlan({{5, 100, {"/dev/sdd"}}}));
        SPACE_RAID_ACTION *actions = nullptr;
        EXPECT_EQ(TARVSpaceRaidActionDecide(c.task, space.get(), plan.get(), &actions), c.rc) << c.deviceType;
        EXPECT_EQ(actions, nullptr);
        if (c.line != nullptr) {
            EXPECT_TRUE(tarvtest::SyslogContains(c.line)) << c.line;
        }
    }
    // Null arguments are answered with an error code, even though there is nowhere to store a
    // result.
    EXPECT_EQ(TARVSpaceRaidActionDecide(5, nullptr, nullptr, nullptr), -1);
}

// Once the list has a head, a new node goes directly behind it. Inserting 1, 2 and 3 gives 1, then
// 1 2, then 1 3 2, so the head stays the first node inserted.
TEST(SpaceRaidActionList, InsertsAfterTheFirst)
{
    SPACE_RAID_ACTION *list = nullptr;
    for (int i = 1; i <= 3; ++i) {
        SPACE_RAID_ACTION *a = TARVSpaceRaidActionAlloc();
        ASSERT_NE(a, nullptr);
        a->action = i;
        SpaceRaidActionListInsert(&list, a);
    }
    // Inserting null must leave the list as it was; the order check below would show a change.
    SpaceRaidActionListInsert(&list, nullptr);
    // Ownership is taken after the insertions, because the first of them is what sets the head.
    ActionsPtr owner(list);
    std::vector<int> order;
    for (SPACE_RAID_ACTION *a = list; a != nullptr; a = a->next)
        order.push_back(a->action);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    TARVSpaceRaidActionListFree(nullptr);
}

}  // namespace
