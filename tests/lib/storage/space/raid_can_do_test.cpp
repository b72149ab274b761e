/*
 * Checks which tasks a RAID array accepts and what limits on the number and size of disks come
 * back with the answer. Arrays are built in memory with chosen level, slots, member states and
 * sync state, then passed to TARVSpaceIsRaidCanDo together with limits preset to recognisable
 * values. Comparing the limits afterwards separates an answer that wrote zeros from one that wrote
 * nothing. The arrays are shared by the loops of the single test and freed at its end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

// Stored in each array and expected back as the smallest disk size; it has to differ from the 7
// preset in the limits.
constexpr uint64_t kMemberSize = 1000204886016ull;

// An array of n member slots; members lists the states of the members present.
RAID_INFO *Array(RAID_LEVEL level, int n, std::vector<int> members, RAID_STATUS status = RAID_STATUS_NORMAL,
                 int spares = 0, int sync = RAID_SYNC_NONE)
{
    RAID_INFO *info = TARVRaidInfoAlloc();
    snprintf(info->szPath, sizeof(info->szPath), "/dev/md2");
    info->level = level;
    // The slot count is independent of the members given: 4 slots with 3 members is an array with
    // one missing, and 4 slots with 5 members is one with a spare.
    info->raidDisks = n;
    info->status = status;
    info->spareDisks = spares;
    info->sync.state = sync;
    info->ullMemberSize = kMemberSize;
    int slot = 0;
    for (int state : members) {
        RAID_DISK_LIST *m = TARVRaidDiskListAlloc();
        // Letters follow the slot: slot 0 is /dev/sda3 and slot 4 is /dev/sde3. The slot is
        // advanced two lines below, after the path has used it.
        snprintf(m->szPath, sizeof(m->szPath), "/dev/sd%c3", 'a' + slot);
        m->status = state;
        m->slot = slot++;
        TARVRaidDiskListPush(&info->pMembers, m);
    }
    return info;
}

std::vector<int> Normal(int n) { return std::vector<int>(static_cast<size_t>(n), RAID_DISK_NORMAL); }

// Marks a limit the call did not write, as opposed to one it set to 0.
constexpr int kUntouched = -77;

TEST(RaidCanDo, TasksByLevelStateAndMembers)
{
    RAID_INFO *r1of1 = Array(RAID_LEVEL_RAID1, 1, Normal(1));
    RAID_INFO *r1of2 = Array(RAID_LEVEL_RAID1, 2, Normal(2));
    RAID_INFO *r1of4 = Array(RAID_LEVEL_RAID1, 4, Normal(4));
    RAID_INFO *r1of5 = Array(RAID_LEVEL_RAID1, 5, Normal(5));
    RAID_INFO *r5missing = Array(RAID_LEVEL_RAID5, 4, Normal(3), RAID_STATUS_DEGRADED);
    RAID_INFO *r5 = Array(RAID_LEVEL_RAID5, 4, Normal(4));
    RAID_INFO *r5hot = Array(RAID_LEVEL_RAID5, 4, {1, 1, 1, 1, RAID_DISK_HOTSPARE}, RAID_STATUS_NORMAL, 1);
    // Members and status are those of a healthy array, so a refusal can come from the running sync
    // alone.
    RAID_INFO *r5sync = Array(RAID_LEVEL_RAID5, 4, Normal(4), RAID_STATUS_NORMAL, 0, RAID_SYNC_RUNNING);
    RAID_INFO *r5rebuild = Array(RAID_LEVEL_RAID5, 4, {1, 1, 1, RAID_DISK_REBUILDING}, RAID_STATUS_DEGRADED);
    // The status stays normal, so a refusal must come from the crashed member itself.
    RAID_INFO *r5crashed = Array(RAID_LEVEL_RAID5, 4, {1, 1, 1, RAID_DISK_CRASHED});
    RAID_INFO *r6 = Array(RAID_LEVEL_RAID6, 4, Normal(4));
    RAID_INFO *r10 = Array(RAID_LEVEL_RAID10, 4, Normal(4));
    RAID_INFO *linear = Array(RAID_LEVEL_LINEAR, 2, Normal(2));
    const int any = SPACE_DISK_LIMIT_ANY, none = kUntouched;

    const struct Case {
        int task;
        RAID_INFO *raid;
        const char *what;
        // The mirror rows fit a fixed target size. Task 7 or 10 allows growth to four members: 3
        // more for one, 2 more for two, none for four. Task 8 asks for three in total and task 11
        // for four, and a mirror already past that gets a minimum of 0, not a negative number. For
        // RAID 5, a hot spare lowers the minimum of task 9 from 1 to 0.
        int rc, max, min;
    } cases[] = {
        {7, r1of1, "RAID 1 of one", 1, 3, 1},
        {8, r1of1, "RAID 1 of one", 1, any, 2},
        {10, r1of2, "RAID 1 of two", 1, 2, 1},
        {11, r1of2, "RAID 1 of two", 1, any, 2},
        {10, r1of4, "RAID 1 of four", 0, 0, 0},
        {8, r1of4, "RAID 1 of four", 1, any, 0},
        {10, r1of5, "RAID 1 of five", 0, 0, 0},
        {11, r1of5, "RAID 1 of five", 1, any, 0},
        {4, r5missing, "RAID 5, a member missing", 1, 1, 1},
        {5, r5missing, "RAID 5, a member missing", 0, none, none},
        {4, r5, "RAID 5", 0, 0, 0},
        {5, r5, "RAID 5", 1, any, 1},
        {9, r5, "RAID 5", 1, any, 1},
        {9, r5hot, "RAID 5 with a hot spare", 1, any, 0},
        {11, r5, "RAID 5", 1, 1, 1},
        {11, r5hot, "RAID 5 with a hot spare", 0, 0, 0},
        {7, r5, "RAID 5", 0, 0, 0},
        {21, r5, "RAID 5", 1, 0, 0},
        {6, r6, "RAID 6", 1, 0, 0},
        {21, r6, "RAID 6", 1, 0, 0},
        {9, r6, "RAID 6", 0, 0, 0},
        {6, r10, "RAID 10", 0, 0, 0},
        {6, linear, "linear", 0, 0, 0},
        {5, linear, "linear", 1, any, 1},
        {21, linear, "linear", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", task " + std::to_string(c.task));
        SPACE_DISK_LIMIT limits{kUntouched, kUntouched, 7};
        EXPECT_EQ(TARVSpaceIsRaidCanDo(c.task, c.raid, &limits), c.rc);
        EXPECT_EQ(limits.maxDisks, c.max);
        EXPECT_EQ(limits.minDisks, c.min);
        // The size is left alone exactly where the counts are, as for task 5 on the array with a
        // missing member.
        EXPECT_EQ(limits.ullMinDiskSize, c.max == kUntouched ? 7u : kMemberSize);
        // The limits are optional, and leaving them out must not change the answer.
        EXPECT_EQ(TARVSpaceIsRaidCanDo(c.task, c.raid, nullptr), c.rc);
    }

    // A busy or broken array takes no task and says nothing about disks.
    for (RAID_INFO *busy : {r5sync, r5rebuild, r5crashed}) {
        // Task 4 is included because a degraded array with a missing member accepts it. The
        // rebuilding array is degraded too, but its fourth slot is taken.
        for (int task : {4, 5, 6, 9, 11, 21}) {
            SCOPED_TRACE(task);
            SPACE_DISK_LIMIT limits{kUntouched, kUntouched, 7};
            EXPECT_EQ(TARVSpaceIsRaidCanDo(task, busy, &limits), 0);
            EXPECT_EQ(limits.maxDisks, kUntouched);
            EXPECT_EQ(limits.minDisks, kUntouched);
            EXPECT_EQ(limits.ullMinDiskSize, 7u);
        }
    }

    // Task numbers that are not accepted at all, tried on a healthy array so that the number alone
    // is at fault. Unlike a busy array, this refusal does write the limits: zero disks and the
    // member size.
    for (int task : {3, 12, 22}) {
        SCOPED_TRACE(task);
        tarvtest::SyslogClear();
        SPACE_DISK_LIMIT limits{kUntouched, kUntouched, 7};
        EXPECT_EQ(TARVSpaceIsRaidCanDo(task, r5, &limits), 0);
        EXPECT_EQ(limits.maxDisks, 0);
        EXPECT_EQ(limits.minDisks, 0);
        EXPECT_EQ(limits.ullMinDiskSize, kMemberSize);
        EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters: task: " + std::to_string(task)));
    }

    // Cleared first, so the error read below must have been set by the call with the null array.
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVSpaceIsRaidCanDo(5, nullptr, nullptr), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    // The arrays have no owning pointer, so one added above must be listed here too. The checks in
    // this test use EXPECT, which lets a failing run still get here.
    for (RAID_INFO *r : {r1of1, r1of2, r1of4, r1of5, r5missing, r5, r5hot, r5sync, r5rebuild, r5crashed, r6, r10, linear})
        TARVRaidInfoFree(r);
}

}  // namespace
