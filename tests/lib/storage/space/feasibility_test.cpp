/*
 * Checks whether a storage space can take a task and whether given disks would do for it: how many
 * disks are allowed, whether they are already in use, and how large they must be. The tables build
 * a space from arrays in memory for each row, then compare the return value and the outputs. The
 * disk tests put loop devices and partition tables behind the device paths, because the calls look
 * the sizes up by path. Disks and partitions are laid out in sectors of 512 bytes, while the
 * minimal sizes are in bytes. Outputs start at odd values, so that an untouched field can be told
 * from a written one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plan_fixture.h"
#include "space/space_internal.h"
#include "space_fixture.h"
#include "tarv/error.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using plantest::Member;
using plantest::Raid;
using plantest::Space;
using plantest::SpacePtr;

constexpr int D = RAID_DISK_NORMAL;
constexpr int F = RAID_DISK_FAILED;

// A degraded raid5 of four slots with two members in sync, and a healthy raid5.
RAID_INFO *Degraded5(int mdNo = 2)
{
    // Four slots less two members leave a gap of 2, the number the repair rows build on. The
    // status is passed in, not worked out from the members, so the two must be kept in step by
    // hand.
    return Raid(mdNo, RAID_LEVEL_RAID5, {{"/dev/sdb5", D}, {"/dev/sdc5", D}}, 4, RAID_STATUS_DEGRADED, 1000);
}
RAID_INFO *Healthy5(int mdNo = 2)
{
    // Three members fill three slots, so this array adds nothing to a sum of gaps.
    return Raid(mdNo, RAID_LEVEL_RAID5, {{"/dev/sdb5"}, {"/dev/sdc5"}, {"/dev/sdd5"}}, 3, RAID_STATUS_NORMAL, 1000);
}

TEST(SpaceCanDo, ByDeviceTypeStatusAndTask)
{
    // In the expected limits, -7 means the call must leave them as they were, which also happens
    // on a yes (the task 3 row). A limit of 9999 is a real value that the call writes, but 9999 in
    // the result column is only a marker for the loop below.
    struct Case {
        const char *name;
        int deviceType, status;
        // A function and not a list, so that the arrays of a row are built only when its turn
        // comes.
        std::vector<RAID_INFO *> (*raids)();
        int task;
        int result, maxDisks, minDisks;
    } cases[] = {
        {"hybrid, any task 3", 1, 0, [] { return std::vector<RAID_INFO *>{Healthy5()}; }, 3, 1, -7, -7},
        {"hybrid expands", 1, 0, [] { return std::vector<RAID_INFO *>{Healthy5()}; }, 5, 1, 9999, 1},
        {"degraded hybrid does not expand", 1, 2, [] { return std::vector<RAID_INFO *>{Degraded5()}; }, 5, 0, -7, -7},
        {"degraded hybrid repairs the largest gap", 1, 2,
         [] {
             // The gaps are 4 - 2 = 2 and 2 - 1 = 1. A hybrid space reports the larger, so at most
             // 2 disks; the minimum stays 1.
             return std::vector<RAID_INFO *>{
                 Degraded5(), Raid(3, RAID_LEVEL_RAID1, {{"/dev/sdb6"}}, 2, RAID_STATUS_DEGRADED, 1000)};
         },
         4, 1, 2, 1},
        {"healthy hybrid does not repair", 1, 0, [] { return std::vector<RAID_INFO *>{Healthy5()}; }, 4, 0, -7, -7},
        {"hybrid without arrays", 1, 0, [] { return std::vector<RAID_INFO *>{}; }, 3, 0, -7, -7},
        {"crashed", 1, 1, [] { return std::vector<RAID_INFO *>{Healthy5()}; }, 3, 0, -7, -7},
        {"volume group not normal", 1, 4, [] { return std::vector<RAID_INFO *>{Healthy5()}; }, 5, 0, -7, -7},
        {"build failed", 5, 8, [] { return std::vector<RAID_INFO *>{Healthy5()}; }, 6, 0, -7, -7},
        {"mixed converts", 5, 0, [] { return std::vector<RAID_INFO *>{Healthy5()}; }, 6, 1, 9999, 9999},
        {"mixed expands", 5, 0, [] { return std::vector<RAID_INFO *>{Healthy5()}; }, 5, 1, 9999, 1},
        {"mixed repairs the sum of the gaps", 5, 2,
         [] {
             // The same gaps of 2 and 1, with a healthy array between them, are added here: 2 + 0
             // + 1 = 3 disks at most.
             return std::vector<RAID_INFO *>{
                 Degraded5(101), Healthy5(3),
                 Raid(4, RAID_LEVEL_RAID1, {{"/dev/sdb7"}}, 2, RAID_STATUS_DEGRADED, 1000)};
         },
         4, 1, 3, 1},
        {"plain takes the array's limits", 2, 0, [] { return std::vector<RAID_INFO *>{Healthy5()}; }, 5, 9999, 9999,
         1},
        {"plain repair needs status 2", 2, 0, [] { return std::vector<RAID_INFO *>{Degraded5()}; }, 4, 0, -7, -7},
        {"several arrays repair", 6, 2, [] { return std::vector<RAID_INFO *>{Degraded5()}; }, 4, 1, 2, 1},
        {"bare disk", 3, 0, [] { return std::vector<RAID_INFO *>{Healthy5()}; }, 5, 0, -7, -7},
    };
    for (const Case &c : cases) {
        SpacePtr space(Space(c.deviceType, c.raids(), 1, c.status));
        // The fill value -7 is one that no row expects the call to write.
        SPACE_DISK_LIMIT limits{-7, -7, 0};
        const int result = TARVSpaceCanDo(c.task, space.get(), &limits);
        // The call itself returns 1 in this case. Only here is the minimal disk size checked too:
        // 1000 is the member size given to Healthy5, so it shows that the limits came from the
        // array.
        if (c.result == 9999) {  // the accepting array's own limits
            EXPECT_EQ(result, 1) << c.name;
            EXPECT_EQ(limits.maxDisks, c.maxDisks) << c.name;
            EXPECT_EQ(limits.minDisks, c.minDisks) << c.name;
            EXPECT_EQ(limits.ullMinDiskSize, 1000u) << c.name;
            continue;
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(limits.maxDisks, c.maxDisks) << c.name;
        EXPECT_EQ(limits.minDisks, c.minDisks) << c.name;
    }
    // A missing space is an error (-1), distinct from the 0 of a task that is refused.
    EXPECT_EQ(TARVSpaceCanDo(5, nullptr, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters for task: 5"));
}

TEST(SpaceRaidLevelDiskLimit, ByLevel)
{
    // A maximum of -1 means no upper bound, and the return value repeats the maximum. So -1 from
    // this call is a normal answer for most levels and not a failure.
    struct Case {
        RAID_LEVEL level;
        int maxDisks, minDisks;
    } cases[] = {{RAID_LEVEL_RAID0, -1, 2}, {RAID_LEVEL_LINEAR, -1, 2}, {RAID_LEVEL_RAID1, 4, 1},
                 {RAID_LEVEL_RAID5, -1, 3}, {RAID_LEVEL_RAID6, -1, 4},  {RAID_LEVEL_RAID10, -1, 4},
                 {64, -1, 0}};
    for (const Case &c : cases) {
        SPACE_DISK_LIMIT limits{0, 0, 77};
        EXPECT_EQ(tarv::space::SpaceRaidLevelDiskLimitGet(c.level, &limits), c.maxDisks) << c.level;
        EXPECT_EQ(limits.maxDisks, c.maxDisks) << c.level;
        EXPECT_EQ(limits.minDisks, c.minDisks) << c.level;
        // The size field belongs to the caller: the call fills in the two counts and must leave
        // the 77 alone.
        EXPECT_EQ(limits.ullMinDiskSize, 77u);
    }
    // With nothing to fill in, the return value is the level itself and no longer a maximum, which
    // would be -1 for raid5.
    EXPECT_EQ(tarv::space::SpaceRaidLevelDiskLimitGet(RAID_LEVEL_RAID5, nullptr), RAID_LEVEL_RAID5);
}

class SpaceDiskLimit : public plantest::PlanDisks {};

TEST_F(SpaceDiskLimit, CountsDisksLargeEnough)
{
    constexpr uint64_t kSectors = 4000000;
    // These handles own the loop devices, so they have to stay in scope until the last check,
    // though the code below names only the paths.
    auto sdb = plantest::Disk("sdb", kSectors);
    auto sdc = plantest::Disk("sdc", kSectors);
    // One sector short of the others: 2047999488 bytes against the 2048000000 that the sized limit
    // asks for.
    auto sdd = plantest::Disk("sdd", kSectors - 1);
    auto sde = plantest::Disk("sde", kSectors);
    auto sdf = plantest::Disk("sdf", kSectors);
    plantest::ListPtr three(plantest::List({"/dev/sdb", "/dev/sdc", "/dev/sde"}));
    plantest::ListPtr two(plantest::List({"/dev/sdb", "/dev/sdc"}));
    plantest::ListPtr five(plantest::List({"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde", "/dev/sdf"}));
    plantest::ListPtr small(plantest::List({"/dev/sdb", "/dev/sdc", "/dev/sdd"}));
    // No device is made for sdz, so its size cannot be read.
    plantest::ListPtr gone(plantest::List({"/dev/sdb", "/dev/sdc", "/dev/sdz"}));
    // The first two limits set no minimal size, so sdd counts like the rest and the list of five
    // is too long for raid1. With the third, sdd drops out and its list of three counts as 2,
    // below the minimum of 3.
    const SPACE_DISK_LIMIT raid5{-1, 3, 0}, raid1{4, 1, 0}, sized{-1, 3, kSectors * 512};
    struct Case {
        TLIBSZLIST *disks;
        const SPACE_DISK_LIMIT *limits;
        int rc;
        // Null where the check passes and no message is looked for. A null disk list counts as
        // zero disks, which fails even the raid1 minimum of 1.
        const char *line;
    } cases[] = {
        {three.get(), &raid5, 0, nullptr},
        {two.get(), &raid5, -1, "Disks is not enough for building : diskCount=2, minimal: 3"},
        {five.get(), &raid1, -1, "Disks count is too much for building : diskCount=5, maximal: 4"},
        {three.get(), &sized, 0, nullptr},
        {small.get(), &sized, -1, "diskCount=2, minimal: 3"},
        {gone.get(), &sized, -1, "Failed to get disk information '/dev/sdz'"},
        {nullptr, &raid5, -1, "diskCount=0, minimal: 3"},
        {nullptr, &raid1, -1, "diskCount=0, minimal: 1"},
    };
    for (const Case &c : cases) {
        // Needed for each row: the message of the two-disk row also contains the text expected of
        // the undersized-disk row, which could otherwise pass on the older message.
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVSpaceDiskCheckLimit(c.disks, c.limits), c.rc) << (c.line ? c.line : "");
        if (c.line != nullptr) {
            EXPECT_TRUE(tarvtest::SyslogContains(c.line)) << c.line;
        }
    }
    EXPECT_EQ(TARVSpaceDiskCheckLimit(three.get(), nullptr), -1);
}

class SpaceInUse : public spacetest::SpaceAppliance {};

TEST_F(SpaceInUse, MemberDisksOfVolumesLunsAndPools)
{
    Appliance();
    plantest::ListPtr member(plantest::List({"/dev/sdg", "/dev/sda"}));
    plantest::ListPtr spare(plantest::List({"/dev/sdg", "/dev/sde"}));
    // One used disk is enough for a yes. The second list shares sdg and gives 0, so the 1 comes
    // from sda.
    EXPECT_EQ(TARVSpaceDiskIsInUse(member.get()), 1);
    EXPECT_EQ(TARVSpaceDiskIsInUse(spare.get()), 0);
    EXPECT_EQ(TARVSpaceDiskIsInUse(nullptr), 0);
    // Changing the owner of the directory makes the listing of spaces fail, and the answer must
    // then be -1, not a 0 that would pass for "free". This comes last because the test does not
    // change the owner back.
    ASSERT_EQ(chown(SPACE_TMP_DIR, 1000, 1000), 0);
    EXPECT_EQ(TARVSpaceDiskIsInUse(member.get()), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to enum spaces'"));
}

// Sizes of layout 7: the system reserve in bytes and the SSD-cache margin.
constexpr uint64_t kReserveBytes = 9437184ULL * 512;
// In bytes, and part of each nonzero size in the table below, not just that of the SSD cache.
constexpr uint64_t kExtra = 65536;

TEST(SpaceMinimalDiskSize, ByArraysAndSpaceKind)
{
    // One GiB. It has to stay constexpr: the lambdas use it without a capture, and only lambdas
    // without captures convert to the function pointers in the table.
    constexpr uint64_t X = 1ULL << 30;
    int version = 7;
    struct Case {
        const char *name;
        int deviceType, spaceType;
        std::vector<RAID_INFO *> (*raids)();
        // Null lets all arrays of the space compete for the smallest size; a path leaves only that
        // array.
        const char *raidPath;
        uint64_t expect;
    } cases[] = {
        {"md2", 2, 1, [] { return std::vector<RAID_INFO *>{Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb3"}}, 1, 1, X)}; },
         nullptr, X + kExtra + kReserveBytes},
        {"md100 is internal", 5, 1,
         [] { return std::vector<RAID_INFO *>{Raid(100, RAID_LEVEL_RAID1, {{"/dev/sdb3"}}, 1, 1, X)}; }, nullptr,
         X + kExtra + kReserveBytes},
        {"md101 is on whole disks", 4, 1,
         [] { return std::vector<RAID_INFO *>{Raid(101, RAID_LEVEL_RAID1, {{"/dev/sdb"}}, 1, 1, X)}; }, nullptr,
         X + kExtra},
        {"member size 0 is skipped", 5, 1,
         [] {
             // If the 0 of md2 counted, it would be the smallest. The answer comes from md101
             // instead, 2 GiB + 65536, with no system reserve because that array sits on whole
             // disks.
             return std::vector<RAID_INFO *>{Raid(2, RAID_LEVEL_RAID0, {{"/dev/sdb3"}}, 1, 1, 0),
                                             Raid(101, RAID_LEVEL_RAID1, {{"/dev/sdc"}}, 1, 1, 2 * X)};
         },
         nullptr, 2 * X + kExtra},
        {"the smallest", 6, 1,
         [] {
             // md3 wins with 1 GiB: 1073741824 + 65536 + 4831838208 = 5905645568 bytes.
             return std::vector<RAID_INFO *>{Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb3"}}, 1, 1, 2 * X),
                                             Raid(3, RAID_LEVEL_RAID1, {{"/dev/sdc3"}}, 1, 1, X)};
         },
         nullptr, X + kExtra + kReserveBytes},
        {"a RAID path restricts", 6, 1,
         [] {
             // The same arrays as above, but the path picks md2, so the larger 2 GiB is the base.
             return std::vector<RAID_INFO *>{Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb3"}}, 1, 1, 2 * X),
                                             Raid(3, RAID_LEVEL_RAID1, {{"/dev/sdc3"}}, 1, 1, X)};
         },
         "/dev/md2", 2 * X + kExtra + kReserveBytes},
        {"SSD cache", 2, SPACE_TYPE_SSD_CACHE,
         [] { return std::vector<RAID_INFO *>{Raid(5, RAID_LEVEL_RAID1, {{"/dev/sdh1"}}, 1, 1, X)}; }, nullptr,
         X + 256 + kExtra},
        {"bare disk", 3, 1, [] { return std::vector<RAID_INFO *>{Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb3"}}, 1, 1, X)}; },
         nullptr, 0},
        {"unknown device type", 9, 1,
         [] { return std::vector<RAID_INFO *>{Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb3"}}, 1, 1, X)}; }, nullptr, 0},
    };
    for (const Case &c : cases) {
        SpacePtr space(Space(c.deviceType, c.raids()));
        space->spaceType = c.spaceType;
        const SPACE_MINIMAL_SIZE_REQ request{space.get(), c.raidPath, &version};
        // Starts at 1 so that an expected 0 proves the call wrote it.
        uint64_t size = 1;
        EXPECT_EQ(TARVSpaceMinimalDiskSizeGet(&request, &size), 0) << c.name;
        EXPECT_EQ(size, c.expect) << c.name;
    }
    // An SSD cache without arrays still returns 0 and a size of 0; only the error code tells this
    // from a row where 0 is the plain answer.
    SpacePtr cache(Space(2, {}));
    cache->spaceType = SPACE_TYPE_SSD_CACHE;
    const SPACE_MINIMAL_SIZE_REQ request{cache.get(), nullptr, &version};
    uint64_t size = 1;
    EXPECT_EQ(TARVSpaceMinimalDiskSizeGet(&request, &size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    const SPACE_MINIMAL_SIZE_REQ none{nullptr, nullptr, &version};
    EXPECT_EQ(TARVSpaceMinimalDiskSizeGet(&none, &size), -1);
    EXPECT_EQ(SpaceLibFailStub(), -1);
}

// A hybrid space on partitions 5 and 6 of sdb and sdc, on loop disks.
class SpaceHybridSize : public plantest::PlanDisks {
protected:
    static constexpr uint64_t kDisk = 3009437184ULL;
    static constexpr uint64_t kStart5 = 9453280, kSize = 1000000000;
    // Partition 6 starts at sector 1009469376 and ends at 2009469376, well inside the disk of
    // 3009437184 sectors.
    static constexpr uint64_t kStart6 = kStart5 + kSize + 16096;

    void SetUp() override
    {
        PlanDisks::SetUp();
        // All three disks get the same size and table. sdd is a member only where a test lists it,
        // and otherwise serves as the disk to be added.
        for (const char *d : {"sdb", "sdc", "sdd"}) {
            disks_.push_back(plantest::Disk(d, kDisk));
            sfdisktest::Table(d, {{5, kStart5, kSize, 0xfd}, {6, kStart6, kSize, 0xfd}});
        }
    }
    uint64_t Minimal(const SPACE_INFO *space)
    {
        int version = 7;
        const SPACE_MINIMAL_SIZE_REQ request{space, nullptr, &version};
        uint64_t size = 1;
        EXPECT_EQ(TARVSpaceMinimalDiskSizeGet(&request, &size), 0);
        return size;
    }
    std::vector<std::unique_ptr<tarvtest::LoopDevice>> disks_;
};

TEST_F(SpaceHybridSize, EndOfTheHighestPartitionThatCounts)
{
    SpacePtr healthy(Space(1, {Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb5"}, {"/dev/sdc5"}}),
                               Raid(3, RAID_LEVEL_RAID1, {{"/dev/sdb6"}, {"/dev/sdc6"}})}));
    // Partition 6 ends last, so the size is 2009469376 * 512 = 1028848320512 bytes.
    EXPECT_EQ(Minimal(healthy.get()), (kStart6 + kSize) * 512);

    // The failed member's disk names the missing disk: only the arrays it is in count.
    sfdisktest::Table("sdd", {{5, kStart5, kSize, 0xfd}, {6, kStart6, kSize / 2, 0xfd}});
    // md3 is short of a member too, but the failed sdd5 ties the missing disk to md2 alone. The
    // end of partition 5 is therefore expected, 1009453280 sectors, and neither the full partition
    // 6 on sdb nor the halved one on sdd.
    SpacePtr failed(Space(1,
                          {Raid(2, RAID_LEVEL_RAID5, {{"/dev/sdb5"}, {"/dev/sdc5"}, {"/dev/sdd5", F}}, 3,
                                RAID_STATUS_DEGRADED),
                           Raid(3, RAID_LEVEL_RAID1, {{"/dev/sdb6"}, {"/dev/sdc6"}}, 3, RAID_STATUS_DEGRADED)},
                          1, SPACE_STATUS_DEGRADED));
    EXPECT_EQ(Minimal(failed.get()), (kStart5 + kSize) * 512);

    // No failed member and no unlisted disk carrying the array: the degraded arrays count.
    SpacePtr unlisted(Space(1,
                            {Raid(2, RAID_LEVEL_RAID5, {{"/dev/sdb5"}, {"/dev/sdc5"}}, 3, RAID_STATUS_DEGRADED),
                             Raid(3, RAID_LEVEL_RAID1, {{"/dev/sdb6"}, {"/dev/sdc6"}, {"/dev/sdd6"}})},
                            1, SPACE_STATUS_DEGRADED));
    EXPECT_EQ(Minimal(unlisted.get()), (kStart5 + kSize) * 512);

    SpacePtr empty(Space(1, {}));
    EXPECT_EQ(Minimal(empty.get()), 0u);
}

TEST_F(SpaceHybridSize, SameSizeAsAMemberDiskExpandsAHybridSpace)
{
    SpacePtr space(Space(1, {Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb5"}, {"/dev/sdc5"}}),
                             Raid(3, RAID_LEVEL_RAID1, {{"/dev/sdb6"}, {"/dev/sdc6"}})}));
    // The minimal size is the end of partition 6 on sdb; a disk of a member disk's size
    // passes for an expansion even where the table says more.
    sfdisktest::Table("sdb", {{5, kStart5, kSize, 0xfd}, {6, kStart6, kDisk, 0xfd}});
    plantest::ListPtr same(plantest::List({"/dev/sdd"}));
    // Here 0 means large enough, 1 too small and -1 an error. Matching a member disk helps only an
    // expansion; a repair with the same disk is held to the partition table and gets 1.
    EXPECT_EQ(TARVSpaceDiskIsSizeEnoughForAction(SPACE_TASK_EXPAND, space.get(), same.get()), 0);
    EXPECT_EQ(TARVSpaceDiskIsSizeEnoughForAction(SPACE_TASK_REPAIR, space.get(), same.get()), 1);
    plantest::ListPtr gone(plantest::List({"/dev/sdz"}));
    EXPECT_EQ(TARVSpaceDiskIsSizeEnoughForAction(SPACE_TASK_EXPAND, space.get(), gone.get()), -1);
    EXPECT_EQ(TARVSpaceDiskIsSizeEnoughForAction(SPACE_TASK_EXPAND, nullptr, gone.get()), -1);
}

}  // namespace
