#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plan_fixture.h"
#include "space/space_internal.h"
#include "tarv/ha.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using plantest::Node;
using plantest::PlanPtr;

// Sectors left for data once the reserve is taken, so a test disk is made as this plus kReserve7.
// The slice planned from it is 20,000 sectors smaller.
constexpr uint64_t kRoom2G = 2000000000;
constexpr uint64_t kSlice2G = 1999980000;  // 2e9 sectors of room as one aligned slice

void WriteSignature(const std::string &disk)
{
    // 0x55 0xAA at offset 510, the last two bytes of the first 512-byte sector, marks an MS-DOS
    // partition table.
    const unsigned char sig[2] = {0x55, 0xAA};
    const int fd = open(disk.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, sig, 2, 510), 2);
    close(fd);
}

// Partitions 1 and 2 of layout 7 and the MS-DOS signature.
void SystemPartitions(const std::string &disk)
{
    WriteSignature(disk);
    // Partition 1 starts at 256 with 4980480 sectors, so partition 2 follows without a gap at
    // 4980736. It ends before sector 9175040, below the 9437184 sectors that layout 7 sets aside.
    sfdisktest::SystemPartitions(disk, 256, 4980480, 4980736, 4194304, 0xfd, 0xfd);
}

// Picks the recorded calls that delete on one disk: --fast-delete or -D stands somewhere in the
// arguments and the disk is the last of them. The second word of such a call is returned. back()
// is reached only once an option was found, so the argument list is not empty there.
std::vector<std::string> Deletes(const tarvtest::StandIn &s, const std::string &disk)
{
    std::vector<std::string> out;
    for (const tarvtest::StandInCall &c : s.Calls()) {
        bool del = false;
        for (const std::string &a : c.argv)
            del = del || a == "--fast-delete" || a == "-D";
        if (del && c.argv.back() == disk)
            out.push_back(c.argv[1]);
    }
    return out;
}

TEST(SpaceDiskReserved, SizeByFlagsAndLayout)
{
    // A flag bit adds its own share: 0x7 on layout 6 gives 9430155 + 16096 + 9 = 9446260. The
    // share of 0x2 depends on the layout version, and the rows with 0x4 are the ones that carry a
    // size.
    struct Case {
        uint32_t flags;
        uint64_t size;
        int version;
        uint64_t expect;
    } cases[] = {
        {0x2, 0, 1, 2634660},      {0x2, 0, 2, 6281415}, {0x2, 0, 6, 9430155},
        {0x2, 0, 7, 9437184},      {0x1, 0, 7, 16096},   {0x4, 1001, 7, 9},
        {0x7, 1001, 6, 9430155 + 16096 + 9},
    };
    for (const Case &c : cases) {
        // The record points to a writable int, so the const table entry needs a copy.
        int version = c.version;
        const SPACE_DISK_RESERVED r{c.flags, c.size, &version};
        EXPECT_EQ(TARVSpaceDiskReservedSizeGet(&r), c.expect) << c.flags << " " << c.version;
    }
    const SPACE_DISK_RESERVED zero{0x4, 0, nullptr};
    tarvtest::SyslogClear();
    // The function returns a size, so a refused request shows up as 0 together with a line in the
    // log.
    EXPECT_EQ(TARVSpaceDiskReservedSizeGet(&zero), 0u);
    EXPECT_EQ(TARVSpaceDiskReservedSizeGet(nullptr), 0u);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters"));
}

TEST(SpaceDiskDataPartitionType, ByDeviceTypeAndArray)
{
    const int32_t md101 = 101, md100 = 100;
    // Type 3 goes with whole disks and type 1 with a primary partition, as the plans further down
    // show. Device type 5 depends on its array: 101 gives 3, 100 gives 1, and without an array the
    // call fails.
    struct Case {
        int deviceType;
        const int32_t *md;
        int rc, type;
    } cases[] = {
        {4, nullptr, 0, 3}, {5, &md101, 0, 3}, {5, &md100, 0, 1}, {5, nullptr, -1, 0}, {1, nullptr, 0, 2},
        {2, nullptr, 0, 1}, {3, nullptr, 0, 1}, {6, nullptr, 0, 1}, {0, nullptr, 0, 1},
    };
    for (const Case &c : cases) {
        // Set back to 0 for each row, so the failing row also shows that the output is left alone.
        int type = 0;
        EXPECT_EQ(TARVSpaceDiskDataPartitionTypeGet(c.deviceType, c.md, &type), c.rc) << c.deviceType;
        EXPECT_EQ(type, c.type) << c.deviceType;
    }
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to decide data partition layout type: errno=no RAID info"));
    EXPECT_EQ(TARVSpaceDiskDataPartitionTypeGet(1, nullptr, nullptr), -1);
}

class SpacePlanDisks : public plantest::PlanDisks {
protected:
    // Plans a new hybrid space over disks of the given sizes (sdb, sdc ...).
    int PlanNew(const std::vector<uint64_t> &sectors, int redundancy, std::vector<Node> *nodes)
    {
        // The devices live until the function returns. They outlast the planning call and are gone
        // before the next case creates /dev/sdb with another size.
        std::vector<std::unique_ptr<tarvtest::LoopDevice>> disks;
        std::vector<std::string> names;
        for (size_t i = 0; i < sectors.size(); ++i) {
            const std::string name = std::string("sd") + static_cast<char>('b' + i);
            disks.push_back(plantest::Disk(name, sectors[i]));
            names.push_back("/dev/" + name);
        }
        plantest::ListPtr list(plantest::List(names));
        SPACE_DISK_INIT init{};
        init.redundantDiskCount = redundancy;
        init.deviceType = SPACE_DEVICE_HYBRID;
        init.pDisks = list.get();
        SPACE_PARTITION_LIST *plan = nullptr;
        int type = 0;
        const int rc = TARVSpaceDiskDataPartitionPlan(&init, &plan, &type);
        // Takes the plan over whatever the result was. Nodes() copies out what the caller needs
        // before the plan is freed on return.
        PlanPtr owner(plan);
        if (rc == 0) {
            EXPECT_EQ(type, SPACE_DATA_PARTITION_LOGICAL);
        }
        *nodes = plantest::Nodes(plan);
        return rc;
    }
};

TEST_F(SpacePlanDisks, NewHybridSpaceCutsEqualSlices)
{
    using plantest::kReserve7;
    const uint64_t a = kRoom2G + kReserve7;
    const std::string b = "/dev/sdb", c = "/dev/sdc", d = "/dev/sdd";
    // The smallest room sets the slice, and what larger disks have left is cut again if enough of
    // them share it. Rooms of 3000000000 and 2000000000 give one slice, because the rest lies on
    // one disk. An extra 2097151 sectors on two disks is too little for another slice, while
    // 2097152 gives partition 6. Three disks cannot carry redundancy 2, but a single disk is
    // planned whatever the redundancy.
    struct Case {
        const char *name;
        std::vector<uint64_t> sectors;
        int redundancy;
        std::vector<Node> expect;
    } cases[] = {
        {"smaller room cuts the slice", {3000000000ULL + kReserve7, a}, 1, {{5, kSlice2G, {b, c}}}},
        {"three equal rooms", {a, a, a}, 1, {{5, kSlice2G, {b, c, d}}}},
        {"leftover at the smallest room", {a, a + 2097151, a + 2097151}, 1, {{5, kSlice2G, {b, c, d}}}},
        {"leftover above the smallest room",
         {a, a + 2097152, a + 2097152},
         1,
         {{5, kSlice2G, {b, c, d}}, {6, 2072352, {c, d}}}},
        {"redundancy 2 needs four disks", {a, a, a}, 2, {}},
        {"one disk, redundancy 1", {a}, 1, {{5, kSlice2G, {b}}}},
        {"one disk, redundancy 2", {a}, 2, {{5, kSlice2G, {b}}}},
        {"one disk, redundancy 3", {a}, 3, {{5, kSlice2G, {b}}}},
        // Disks no larger than the reserve, or with room for less than a slice, plan
        // nothing rather than a slice of nearly 2^64 sectors.
        {"disk smaller than the reserve", {8000000}, 1, {}},
        {"room for less than a slice", {kReserve7 + 20000}, 1, {}},
    };
    for (const Case &k : cases) {
        std::vector<Node> nodes;
        // A plan without slices is still a success: the rows that expect no nodes return 0 as
        // well.
        EXPECT_EQ(PlanNew(k.sectors, k.redundancy, &nodes), 0) << k.name;
        EXPECT_EQ(nodes, k.expect) << k.name;
    }
}

TEST_F(SpacePlanDisks, NewHybridSpaceRefusesAnUnknownRedundancy)
{
    std::vector<Node> nodes;
    tarvtest::SyslogClear();
    // With two disks a redundancy of 3 is an error, although a lone disk takes the same value in
    // the test above.
    EXPECT_EQ(PlanNew({kRoom2G + plantest::kReserve7, kRoom2G + plantest::kReserve7}, 3, &nodes), -1);
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(tarvtest::SyslogContains("redundant disk count (3) should be 1 or 2"));
    EXPECT_TRUE(tarvtest::SyslogContains("No redundant disk specified"));
}

TEST(SpaceHybridPlanner, NumbersNoSliceAboveTheLastLogicalPartition)
{
    SPACE_DISK_SIZE disks[4] = {};
    // Rooms that rise in steps of 10000000 give one slice per step: the first on four disks, the
    // second on three, both of 9976320 sectors. sdd and sde have room left for a third, but the
    // request starts at number 14, so it would be 16 and planning ends at 15.
    const uint64_t rooms[4] = {10000000, 20000000, 30000000, 40000000};
    for (int i = 0; i < 4; ++i) {
        snprintf(disks[i].szDiskPath, sizeof(disks[i].szDiskPath), "/dev/sd%c", 'b' + i);
        disks[i].ullUnallocSize = rooms[i];
    }
    SPACE_PARTITION_LIST *plan = nullptr;
    SPACE_HYBRID_PLAN request{14, 1, 0, 4, nullptr, disks, &plan, 7};
    ASSERT_EQ(tarv::space::SpaceDiskDataPartitionPlanHybrid(&request), 0);
    PlanPtr owner(plan);
    EXPECT_EQ(plantest::Nodes(plan), (std::vector<Node>{{14, 9976320, {"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde"}},
                                                       {15, 9976320, {"/dev/sdc", "/dev/sdd", "/dev/sde"}}}));
    // Without a plan address nothing is planned.
    request.ppPlan = nullptr;
    EXPECT_EQ(tarv::space::SpaceDiskDataPartitionPlanHybrid(&request), -1);
}

TEST_F(SpacePlanDisks, PrimaryAndWholeDiskPlans)
{
    using plantest::kReserve7;
    auto sdb = plantest::Disk("sdb", 3000000000ULL + kReserve7);
    auto sdc = plantest::Disk("sdc", kRoom2G + kReserve7);
    plantest::ListPtr list(plantest::List({"/dev/sdb", "/dev/sdc"}));
    const int32_t md101 = 101;
    // RAID0 and linear arrays can use members of unequal size, so each disk gets a node with its
    // own room. RAID1 mirrors equal members, so one node covers both disks at the smaller room. A
    // primary partition takes that room unrounded: 2000000000 and not kSlice2G.
    struct Case {
        int deviceType;
        RAID_LEVEL level;
        int type;
        std::vector<Node> expect;
    } cases[] = {
        {SPACE_DEVICE_PLAIN, RAID_LEVEL_RAID0, 1, {{3, 3000000000ULL, {"/dev/sdb"}}, {3, kRoom2G, {"/dev/sdc"}}}},
        {SPACE_DEVICE_PLAIN, RAID_LEVEL_LINEAR, 1, {{3, 3000000000ULL, {"/dev/sdb"}}, {3, kRoom2G, {"/dev/sdc"}}}},
        {SPACE_DEVICE_PLAIN, RAID_LEVEL_RAID1, 1, {{3, kRoom2G, {"/dev/sdb", "/dev/sdc"}}}},
        // Whole disks are sized by the smaller disk's whole size.
        {SPACE_DEVICE_OLD_EUNIT, RAID_LEVEL_RAID5, 3, {{-1, kRoom2G + kReserve7, {"/dev/sdb", "/dev/sdc"}}}},
    };
    for (const Case &c : cases) {
        RAID_LEVEL level = c.level;
        SPACE_DISK_INIT init{};
        init.deviceType = c.deviceType;
        init.pDisks = list.get();
        init.pMdNo = const_cast<int32_t *>(&md101);
        init.pRaidLevel = &level;
        SPACE_PARTITION_LIST *plan = nullptr;
        int type = 0;
        ASSERT_EQ(TARVSpaceDiskDataPartitionPlan(&init, &plan, &type), 0) << c.deviceType << " " << c.level;
        PlanPtr owner(plan);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(plantest::Nodes(plan), c.expect) << c.deviceType << " " << c.level;
    }
    // This request has neither a RAID level nor an array number. The plan pointer must stay null,
    // so that a caller has nothing to free after the failure.
    SPACE_DISK_INIT init{};
    init.deviceType = SPACE_DEVICE_PLAIN;
    init.pDisks = list.get();
    SPACE_PARTITION_LIST *plan = nullptr;
    int type = 0;
    EXPECT_EQ(TARVSpaceDiskDataPartitionPlan(&init, &plan, &type), -1);
    EXPECT_EQ(plan, nullptr);
}

// A hybrid space whose md2 and md3 lie on partitions 5 and 6 of sdb and sdc.
class SpaceJoinDisks : public plantest::PlanDisks {
protected:
    // The 9437184 sectors that layout 7 reserves plus 3000000000 for data. Partition 5 starts
    // 16096 sectors into the data area, and the same gap separates it from partition 6. kEnd6 is
    // the last sector of partition 6, not the one after: 1009469376 + 1000000000 - 1 = 2009469375.
    static constexpr uint64_t kDisk = 3009437184ULL;
    static constexpr uint64_t kStart5 = 9453280, kSize = 1000000000;
    static constexpr uint64_t kStart6 = kStart5 + kSize + 16096;
    static constexpr uint64_t kEnd6 = kStart6 + kSize - 1;

    void SetUp() override
    {
        PlanDisks::SetUp();
        for (const char *d : {"sdb", "sdc"}) {
            disks_.push_back(plantest::Disk(d, kDisk));
            WriteSignature(std::string("/dev/") + d);
            // Both disks get the same table. Partition 3 is the extended one, type 0xf; it runs
            // from 9437184 to the end of the disk and encloses partitions 5 and 6.
            sfdisktest::Table(d, {{1, 256, 4980480, 0xfd},
                                  {2, 4980736, 4194304, 0xfd},
                                  {3, 9437184, kDisk - 9437184, 0xf},
                                  {5, kStart5, kSize, 0xfd},
                                  {6, kStart6, kSize, 0xfd}});
        }
        space_.reset(plantest::Space(SPACE_DEVICE_HYBRID,
                                     {plantest::Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb5"}, {"/dev/sdc5"}}),
                                      plantest::Raid(3, RAID_LEVEL_RAID1, {{"/dev/sdb6"}, {"/dev/sdc6"}})}));
    }

    int Plan(const std::vector<std::string> &disks, std::vector<Node> *nodes, PlanPtr *out = nullptr)
    {
        plantest::ListPtr list(plantest::List(disks));
        SPACE_DISK_INIT init{};
        init.deviceType = SPACE_DEVICE_HYBRID;
        init.pDisks = list.get();
        // Giving the space makes this a join: the planner starts from the partitions that the
        // arrays use instead of an empty layout.
        init.pSpace = space_.get();
        SPACE_PARTITION_LIST *plan = nullptr;
        int type = 0;
        const int rc = TARVSpaceDiskDataPartitionPlan(&init, &plan, &type);
        PlanPtr owner(plan);
        *nodes = plantest::Nodes(plan);
        // The plan is freed on return unless the caller asks for it, as the test does that goes on
        // to create the partitions.
        if (out != nullptr)
            *out = std::move(owner);
        return rc;
    }

    std::vector<std::unique_ptr<tarvtest::LoopDevice>> disks_;
    plantest::SpacePtr space_;
};

TEST_F(SpaceJoinDisks, NewDisksTakeTheSpacePartitionsThenTheLeftoverRoom)
{
    auto sdd = plantest::Disk("sdd", kDisk);         // reaches partition 6's end
    auto sde = plantest::Disk("sde", 1500000000ULL);  // only partition 5's end
    std::vector<Node> nodes;
    // sdd reaches past sector 2009469375 and takes partitions 5 and 6. sde has 1500000000 sectors,
    // enough for partition 5, which ends at 1009453279, but not for 6. What sde has left over is
    // not sliced.
    ASSERT_EQ(Plan({"/dev/sdd", "/dev/sde"}, &nodes), 0);
    // The room after partition 6 (999,967,808 sectors) on sdb, sdc and sdd, aligned.
    EXPECT_EQ(nodes, (std::vector<Node>{{5, kSize, {"/dev/sdd", "/dev/sde"}},
                                        {6, kSize, {"/dev/sdd"}},
                                        {7, 999949824, {"/dev/sdb", "/dev/sdc", "/dev/sdd"}}}));

    SPACE_PARTITION *parts = nullptr;
    // Returns the number of partitions found, here one for each array. The ends are inclusive, and
    // the caller releases the array with free().
    ASSERT_EQ(TARVSpaceDiskDataPartitionLayoutGet(space_.get(), &parts), 2);
    EXPECT_EQ(parts[0].partNo, 5);
    EXPECT_EQ(parts[0].ullStart, kStart5);
    EXPECT_EQ(parts[0].ullEnd, kStart5 + kSize - 1);
    EXPECT_EQ(parts[1].partNo, 6);
    EXPECT_EQ(parts[1].ullStart, kStart6);
    EXPECT_EQ(parts[1].ullEnd, kEnd6);
    EXPECT_EQ(parts[1].ullSize, kSize);
    free(parts);
}

TEST_F(SpaceJoinDisks, ASliceOnTheSpaceDisksKeepsTheirPartitions)
{
    auto sdd = plantest::Disk("sdd", 500000000ULL);  // fits no partition of the space
    std::vector<Node> nodes;
    PlanPtr plan;
    ASSERT_EQ(Plan({"/dev/sdd"}, &nodes, &plan), 0);
    ASSERT_EQ(nodes, (std::vector<Node>{{7, 999949824, {"/dev/sdb", "/dev/sdc"}}}));

    sfdisk_ = sfdisktest::Install();
    EXPECT_EQ(TARVSpaceDiskDataPartitionClean(plan.get()), 0);
    EXPECT_EQ(TARVSpaceDiskDataPartitionCreate(SPACE_DATA_PARTITION_LOGICAL, plan.get()), 0);
    EXPECT_TRUE(Deletes(sfdisk_, "/dev/sdb").empty());
    EXPECT_TRUE(Deletes(sfdisk_, "/dev/sdc").empty());
    std::vector<int> numbers;
    for (const auto &p : sfdisktest::Entries("sdb"))
        numbers.push_back(p.number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 5, 6, 7}));
}

TEST_F(SpaceJoinDisks, LayoutOfTheSpaceArrays)
{
    SPACE_PARTITION *parts = nullptr;
    plantest::SpacePtr primary(plantest::Space(SPACE_DEVICE_PLAIN, {plantest::Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb5"}})}));
    // Replaces the table that SetUp gave sdb with one that has a primary partition 3.
    sfdisktest::Table("sdb", {{3, 9437184, 5000000, 0xfd}, {5, kStart5, kSize, 0xfd}});
    plantest::SpacePtr p3(plantest::Space(SPACE_DEVICE_PLAIN, {plantest::Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb3"}})}));
    ASSERT_EQ(TARVSpaceDiskDataPartitionLayoutGet(p3.get(), &parts), 1);
    EXPECT_EQ(parts[0].partNo, 3);
    EXPECT_EQ(parts[0].ullSize, 5000000u);
    free(parts);
    // Cleared after the free so that the last check can show that the failing calls leave the
    // pointer alone.
    parts = nullptr;

    tarvtest::SyslogClear();
    plantest::SpacePtr p2(plantest::Space(SPACE_DEVICE_PLAIN, {plantest::Raid(2, RAID_LEVEL_RAID1, {{"/dev/sdb2"}})}));
    // Partitions 1 and 2 hold the system, so an array on partition 2 has no data partition to
    // report.
    EXPECT_EQ(TARVSpaceDiskDataPartitionLayoutGet(p2.get(), &parts), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad partition number: 2"));
    plantest::SpacePtr none(plantest::Space(SPACE_DEVICE_HYBRID, {}));
    EXPECT_EQ(TARVSpaceDiskDataPartitionLayoutGet(none.get(), &parts), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Space '/dev/vg1' has no RAID"));
    EXPECT_EQ(parts, nullptr);
}

class SpaceCreatePartitions : public plantest::PlanDisks {
protected:
    void Check(bool raid)
    {
        // Comes first because RAID support decides the type of the partitions made later: 0xfd,
        // Linux RAID autodetect, with it and 0x83, plain Linux, without it.
        Setup(raid);
        auto sdb = plantest::Disk("sdb", 3009437184ULL);
        auto sdd = plantest::Disk("sdd", 3009437184ULL);
        SystemPartitions("/dev/sdb");
        SystemPartitions("/dev/sdd");
        PlanPtr plan(plantest::MakePlan({{5, 1000000000, {"/dev/sdb"}}, {6, 1000000000, {"/dev/sdb"}}}));
        ASSERT_EQ(TARVSpaceDiskDataPartitionCreate(SPACE_DATA_PARTITION_LOGICAL, plan.get()), 0);
        // Uses a call of its own for sdd, as when a disk joins later. Its logical partitions still
        // have to start at the same sectors as those on sdb.
        PlanPtr join(plantest::MakePlan({{5, 1000000000, {"/dev/sdd"}}, {6, 1000000000, {"/dev/sdd"}}}));
        ASSERT_EQ(TARVSpaceDiskDataPartitionCreate(SPACE_DATA_PARTITION_LOGICAL, join.get()), 0);
        const auto b = sfdisktest::Entries("sdb"), d = sfdisktest::Entries("sdd");
        ASSERT_EQ(b.size(), 5u);
        ASSERT_EQ(d.size(), 5u);
        // Entries 0 to 2 are the two system partitions and the extended one that the logical
        // partitions need; 3 and 4 are partitions 5 and 6.
        for (size_t i = 3; i < 5; ++i) {
            EXPECT_EQ(b[i].number, d[i].number);
            EXPECT_EQ(b[i].start, d[i].start);
            EXPECT_EQ(b[i].size, 1000000000u);
            EXPECT_EQ(b[i].type, raid ? 0xfdu : 0x83u);
        }
    }
};

TEST_F(SpaceCreatePartitions, LogicalPartitionsLineUpWithRaidSupport) { Check(true); }

TEST_F(SpaceCreatePartitions, LogicalPartitionsLineUpWithoutRaidSupport) { Check(false); }

TEST_F(SpaceCreatePartitions, NothingAboveTheLastLogicalPartitionAndNothingForWholeDisks)
{
    auto sdb = plantest::Disk("sdb", 3009437184ULL);
    WriteSignature("/dev/sdb");
    std::vector<sfdisktest::Partition> table = {{1, 256, 4980480, 0xfd}, {2, 4980736, 4194304, 0xfd}};
    // Occupies the numbers 5 to 13, each with 1000000 sectors from n * 10000000 on, so that 14 is
    // the next one free.
    for (int n = 5; n <= 13; ++n)
        table.push_back({n, 10000000ULL * static_cast<uint64_t>(n), 1000000, 0xfd});
    sfdisktest::Table("sdb", table);
    PlanPtr plan(plantest::MakePlan({{14, 1000, {"/dev/sdb"}}, {15, 1000, {"/dev/sdb"}}, {16, 1000, {"/dev/sdb"}}}));
    // The call returns 0 although partition 16 is dropped: a number above 15 is passed over and is
    // not an error.
    ASSERT_EQ(TARVSpaceDiskDataPartitionCreate(SPACE_DATA_PARTITION_LOGICAL, plan.get()), 0);
    std::vector<int> numbers;
    for (const auto &p : sfdisktest::Entries("sdb"))
        numbers.push_back(p.number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_TRUE(Deletes(sfdisk_, "/dev/sdb").empty());

    sfdisk_ = sfdisktest::Install();
    PlanPtr whole(plantest::MakePlan({{-1, 1000, {"/dev/sdb"}}}));
    EXPECT_EQ(TARVSpaceDiskDataPartitionCreate(SPACE_DATA_PARTITION_NONE, whole.get()), 0);
    EXPECT_TRUE(sfdisk_.Calls().empty());
    EXPECT_EQ(TARVSpaceDiskDataPartitionCreate(SPACE_DATA_PARTITION_LOGICAL, nullptr), -1);
    EXPECT_EQ(TARVSpaceDiskDataPartitionClean(nullptr), -1);
}

TEST(SpacePartitionList, DumpPushAndFree)
{
    PlanPtr plan(plantest::MakePlan({{-1, 10, {"/dev/sdb", "/dev/sdc"}}}));
    // A list pushed onto a list lands whole at its end.
    SPACE_PARTITION_LIST *tail = plantest::MakePlan({{5, 20, {"/dev/sdd"}}, {6, 30, {}}});
    SPACE_PARTITION_LIST *head = plan.get();
    // From here on the nodes of tail belong to plan and are freed with it. They go to the end, so
    // the pointer that plan holds is still the head of the list.
    ASSERT_EQ(TARVSpacePartitionListPush(&head, tail), 0);
    EXPECT_EQ(plantest::Nodes(plan.get()).size(), 3u);
    EXPECT_EQ(TARVSpacePartitionListPush(&head, nullptr), -1);
    EXPECT_EQ(TARVSpacePartitionListPush(nullptr, tail), -1);

    plantest::ListPtr paths(TLIBCSzListAlloc(128));
    // The dump takes the address of the list pointer and may change it, so the owner lets go for
    // the call and afterwards takes over whatever pointer comes out.
    TLIBSZLIST *raw = paths.release();
    ASSERT_EQ(TARVSpacePartitionDump2List(plan.get(), &raw), 0);
    paths.reset(raw);
    // Number -1 gives the bare disk path and 5 is appended to its disk. The node for partition 6
    // adds nothing because it names no disk.
    EXPECT_EQ(plantest::Items(paths.get()), (std::vector<std::string>{"/dev/sdb", "/dev/sdc", "/dev/sdd5"}));
    EXPECT_EQ(TARVSpacePartitionDump2List(nullptr, &raw), -1);
    TARVSpaceDiskPartitionPlanFree(nullptr);
}

class SpaceDiskSizes : public plantest::PlanDisks {};

TEST_F(SpaceDiskSizes, HighAvailabilityMayOnlyLowerTheSize)
{
    auto sdb = plantest::Disk("sdb", 3009437184ULL);
    tarvtest::MakeDirs("/usr/tarv/tarvha/lib");
    tarvtest::WriteFile(TARV_HA_LIB_PATH, tarvtest::ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_ha_standin.so"),
                        0755);
    tarvtest::WriteFile(TARV_HA_RUNNING_MARK, "");
    plantest::ListPtr list(plantest::List({"/dev/sdb"}));
    // A size from HA below the disk's own replaces it, while a larger one or 0 leaves the disk's
    // size in force. The unallocated size follows the result: 2000000000 less the reserve in the
    // first row.
    struct Case {
        const char *ha;
        uint64_t expect;
    } cases[] = {{"2000000000", 2000000000}, {"4000000000", 3009437184ULL}, {"0", 3009437184ULL}};
    for (const Case &c : cases) {
        setenv("HA_STANDIN_PARTITION_SIZE", c.ha, 1);
        tarvtest::SyslogClear();
        SPACE_DISK_SIZE *sizes = nullptr;
        ASSERT_EQ(TARVSpaceDiskSizeEnum(list.get(), 7, &sizes), 1) << c.ha;
        EXPECT_STREQ(sizes[0].szDiskPath, "/dev/sdb");
        EXPECT_EQ(sizes[0].ullDiskSize, c.expect) << c.ha;
        EXPECT_EQ(sizes[0].ullUnallocSize, c.expect - plantest::kReserve7) << c.ha;
        // Compares two truth values: the message is required in the row that lowers the size and
        // forbidden in the other two, which is why the log is cleared for each row.
        EXPECT_EQ(tarvtest::SyslogContains("Change the ullDiskSize from 3009437184 => 2000000000."),
                  c.expect == 2000000000) << c.ha;
        free(sizes);
    }
    // The environment outlives the test, so the variable is removed for tests that run later in
    // the same process.
    unsetenv("HA_STANDIN_PARTITION_SIZE");
    SPACE_DISK_SIZE placeholder{};
    SPACE_DISK_SIZE *given = &placeholder;
    // The output pointer has to be null on entry; one that is already set is refused and not
    // overwritten.
    EXPECT_EQ(TARVSpaceDiskSizeEnum(list.get(), 7, &given), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters"));
    // A missing disk fails the whole enumeration.
    plantest::ListPtr missing(plantest::List({"/dev/sdb", "/dev/sdz"}));
    SPACE_DISK_SIZE *none = nullptr;
    EXPECT_EQ(TARVSpaceDiskSizeEnum(missing.get(), 7, &none), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("failed to get disk '/dev/sdz' size"));
    EXPECT_EQ(none, nullptr);
}

}  // namespace
