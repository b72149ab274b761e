#include <gtest/gtest.h>
#include <syslog.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../raid/md_fake.h"
#include "../raid/mdadm_standin.h"
#include "plan_fixture.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using plantest::Node;
using plantest::PlanPtr;
using Lines = std::vector<std::string>;

// Counted in sectors of 512 bytes: 33554432 * 512 = 17179869184 bytes. The expected size of a
// planned data partition is derived from this value.
constexpr uint64_t kSectors = 33554432;  // 16 GiB disks
// The same path is written out literally in both shell snippets below, so a change here has to be
// made there too, or Order() finds no file and reports that nothing ran.
const char kOrder[] = "/tmp/disk_init.order";

// A disk's partitions before it was prepared: an old space's data partition after the
// system partitions.
const std::vector<sfdisktest::Partition> kOldTable = {
    {1, 256, 4980480, 0xfd}, {2, 4980736, 4194304, 0xfd}, {3, 9437184, 1000000, 0x83}};

// Both stand-ins note the commands that change something in one file, so that their order
// shows: sfdisk as its first option (with the range of a delete) and the disk, mdadm
// whole.
const char kSfdiskOrder[] =
    "case \"$1\" in -l) ;; --fast-delete) echo \"sfdisk $1 $2 $3\" >> /tmp/disk_init.order;;"
    " *) for d; do :; done; echo \"sfdisk $1 $d\" >> /tmp/disk_init.order;; esac\n";

// "-a" makes the partition an in-sync member in the next free slot file, "-f" marks it
// faulty and "--grow -n N" leaves the new slot count for the md fake; a re-read sees them.
const char kMdadmScript[] =
    "echo \"mdadm $*\" >> /tmp/disk_init.order\n"
    "if [ \"$1\" = --grow ] && [ -f /tmp/mdadm.grow_fails ]; then exit 1; fi\n"
    "case \"$1\" in\n"
    "--grow) echo \"$4\" > \"/tmp/md.slots.${2#/dev/}\";;\n"
    "/dev/md*)\n"
    "  md=/sys/block/${1#/dev/}/md; d=\"$md/dev-${3#/dev/}\"\n"
    "  if [ \"$2\" = -a ]; then n=$(ls -d \"$md\"/dev-* 2>/dev/null | wc -l); mkdir -p \"$d\";"
    " echo in_sync > \"$d/state\"; echo \"$n\" > \"$d/slot\"; fi\n"
    "  if [ \"$2\" = -f ]; then echo faulty > \"$d/state\"; fi;;\n"
    "esac\n"
    "exit 0";

// Put into the RAID clock by Model(), so that a wait inside the library returns at once.
void NoSleep(unsigned) {}

// The changing commands in the order they ran; a command repeated right after itself
// counts once (a new signature may be written twice in a row).
Lines Order()
{
    // A missing file means that no command was noted since the last Fresh(), which gives an empty
    // list and not an error.
    Lines out;
    if (!tarvtest::Exists(kOrder))
        return out;
    const std::string text = tarvtest::ReadFile(kOrder);
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // A last line without a newline still counts: it ends at the end of the text, and the step
        // past it then ends the loop.
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(at, nl - at);
        // Only neighbours are merged. "A A B A" becomes "A B A", so a command that comes back
        // after another one still shows twice, as the repeated cleaning of sdb does in the new
        // volume test.
        if (out.empty() || out.back() != line)
            out.push_back(line);
        at = nl + 1;
    }
    return out;
}

// All partitions deleted, a new signature and the system partitions.
Lines Recreated(const std::string &disk)
{
    return {"sfdisk --fast-delete -1 " + disk, "sfdisk -M1 " + disk, "sfdisk -N1 " + disk, "sfdisk -N2 " + disk};
}

// The data partitions deleted, and a new signature.
Lines DataCleaned(const std::string &disk) { return {"sfdisk --fast-delete 3:128 " + disk, "sfdisk -M1 " + disk}; }

// Joins the parts in the given order and merges nothing. Order() drops neighbouring repeats, so an
// expected list with the same line twice in a row could not match.
Lines Join(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<int> Numbers(const std::string &disk)
{
    std::vector<int> out;
    for (const sfdisktest::Partition &p : sfdisktest::Entries(disk))
        out.push_back(p.number);
    return out;
}

// Compares entry by entry in list order: the same partitions in another order count as different.
// Number, start, size and type must all agree.
bool SameTable(const std::vector<sfdisktest::Partition> &a, const std::vector<sfdisktest::Partition> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].number != b[i].number || a[i].start != b[i].start || a[i].size != b[i].size || a[i].type != b[i].type)
            return false;
    return true;
}

// The priority of the first syslog line holding the text, or -1.
int PriorityOf(const std::string &text)
{
    for (const tarvtest::SyslogLine &l : tarvtest::SyslogLines())
        if (l.message.find(text) != std::string::npos)
            return l.priority;
    // Syslog priorities run from 0 to 7, so -1 cannot be mistaken for one, and a missing line
    // fails a comparison with LOG_ERR.
    return -1;
}

// One entry for SystemArray(). The slot number is not stored here, as it follows from the entry's
// position in the list.
struct Member {
    std::string name;   // "sda1"
    std::string state;  // "in_sync", "faulty"
};

// The members a fresh read of the array finds, by partition path.
Lines MembersNow(const char *md)
{
    Lines out;
    RAID_INFO *info = nullptr;
    // 1 is the success value of this read. A failed read returns the same empty list as an array
    // without members, so an expected empty list would not prove that the array exists.
    if (TARVRaidInfoGet(md, &info) != 1)
        return out;
    for (RAID_DISK_LIST *m = info->pMembers; m != nullptr; m = m->next)
        out.push_back(m->szPath);
    TARVRaidInfoFree(info);
    // Sorted so that expectations need not follow the slot order or the order in which members
    // were added.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns -1 when the array cannot be read, which no expected slot count equals.
int SlotsNow(const char *md)
{
    RAID_INFO *info = nullptr;
    if (TARVRaidInfoGet(md, &info) != 1)
        return -1;
    const int slots = info->raidDisks;
    TARVRaidInfoFree(info);
    return slots;
}

// A model of internal bays a to e, the expansion unit of host 3 with sdga and sdgb and USB
// ports i to m; the system arrays in the md fake and its sysfs tree.
class SpaceDiskPrepare : public ::testing::Test {
protected:
    void Model(bool raid, int maxDisks, const std::string &swapDisks, const std::string &sfdiskBefore = "")
    {
        disktest::WriteDefaults(std::string(disktest::kDefaults) + "maxdisks=\"" + std::to_string(maxDisks) +
                                "\"\nsupport_config_swap=\"yes\"\n");
        tarvtest::InstallStandIn("/bin/get_key_value", raid ? "yes\n" : "no\n");
        eboxtest::MountScsiHostTree();
        disktest::EunitHost(3, "/dev/sdga,/dev/sdgb");
        // Without swap disks the file is written empty, with no swap_disks key at all, which also
        // clears a list left by an earlier test.
        tarvtest::WriteFile(TLIB_INFO_CONF, swapDisks.empty() ? "" : "swap_disks=\"" + swapDisks + "\"\n");
        mdfake::Arrays().clear();
        // The noting code comes first, so a command that sfdiskBefore ends with "exit 1" still
        // appears in Order().
        sfdisk_ = sfdisktest::Install(kSfdiskOrder + sfdiskBefore);
        mdadm_ = mdadmtest::Install();
        mdadm_.Script(kMdadmScript);
        RAID_CLOCK clock{nullptr, NoSleep};
        TARVRaidClockSet(&clock);
        Fresh();
    }
    // Forgets what ran before (a stand-in's call takes longer the more calls it keeps).
    void Fresh()
    {
        // Clears only the records of what ran. Partition tables, arrays, slot files and the
        // grow_fails flag stay, so a test can set up its disks first and call this just before the
        // step it measures.
        sfdisktest::ForgetCalls(sfdisk_);
        mdadmtest::ForgetCalls(mdadm_);
        tarvtest::RemoveAll(kOrder);
        tarvtest::SyslogClear();
    }
    void TearDown() override
    {
        // The clock and the platform are set without any handle, so they would outlast this
        // fixture object; null takes them back before the next test.
        TARVRaidClockSet(nullptr);
        TARVPlatformSet(nullptr);
    }
    // A raid1 system array (md0 or md1) of that many slots over the members.
    static void SystemArray(const std::string &md, int slots, const std::vector<Member> &members)
    {
        // A slot file left by an earlier growth would override the slots argument through the hook
        // below. After a case that grew md0 to 4, a new array asked for with 2 slots would read as
        // 4.
        tarvtest::RemoveAll("/tmp/md.slots." + md);
        mdfake::SysBlock();
        // Drops members that an earlier pass added, such as sdb1 and sdc1, so that the array
        // starts with just the given ones.
        tarvtest::RemoveAll(mdfake::MdDir(md));
        for (size_t i = 0; i < members.size(); ++i)
            mdfake::Member(md, members[i].name, members[i].state, std::to_string(i));
        mdfake::Array &a = mdfake::AddArray("/dev/" + md, mdfake::Info(1, slots));
        // This is how a growth done by a shell script reaches the fake in this process: the script
        // writes the new count to a file, and the hook copies it into the array before a request
        // is answered. md is captured by value because the hook runs after this function has
        // returned.
        a.before = [md](mdfake::Array &array, mdfake::Request) {
            const std::string grown = "/tmp/md.slots." + md;
            if (tarvtest::Exists(grown))
                array.info.raid_disks = std::stoi(tarvtest::ReadFile(grown));
        };
    }
    // md0 and md1 over sda, the system disk.
    static void SystemOnSda(int slots)
    {
        SystemArray("md0", slots, {{"sda1", "in_sync"}});
        SystemArray("md1", slots, {{"sda2", "in_sync"}});
    }
    // Fields not set here are zero. The request stores the pointers it is given, so the list, the
    // array number and the level must live as long as the request is used.
    static SPACE_DISK_INIT Request(TLIBSZLIST *disks, int deviceType, int32_t *mdNo, RAID_LEVEL *level)
    {
        SPACE_DISK_INIT request{};
        request.deviceType = deviceType;
        request.pDisks = disks;
        request.pMdNo = mdNo;
        request.pRaidLevel = level;
        return request;
    }
    tarvtest::StandIn sfdisk_{""};
    tarvtest::StandIn mdadm_{""};
};

// A new plain raid1 volume (md2) on sdb and sdc, which are in neither system array; sdc
// is a swap disk. The model has four slots.
TEST_F(SpaceDiskPrepare, NewVolumeGrowsTheSystemArraysAndPreparesEachDisk)
{
    // Swap disks 1 and 3 are sda and sdc. That is why sdb, disk 2, joins md0 below but not md1,
    // although it gets partition 2 as well.
    Model(true, 4, "1 3");
    auto sdb = plantest::Disk("sdb", kSectors);
    auto sdc = plantest::Disk("sdc", kSectors);
    const Lines grow = {"mdadm --grow /dev/md0 -n 4", "mdadm --grow /dev/md1 -n 4"};
    // Two rounds show here. First each disk gets its system partitions and joins its arrays, then
    // both have their data partitions cleaned. After that, each disk is cleaned again just before
    // its partition 3 is made.
    const Lines prepared =
        Join({Recreated("/dev/sdb"), {"mdadm /dev/md0 -a /dev/sdb1"}, Recreated("/dev/sdc"),
              {"mdadm /dev/md0 -a /dev/sdc1", "mdadm /dev/md1 -a /dev/sdc2"}, DataCleaned("/dev/sdb"),
              DataCleaned("/dev/sdc"), DataCleaned("/dev/sdb"), {"sfdisk -N3 /dev/sdb"}, DataCleaned("/dev/sdc"),
              {"sfdisk -N3 /dev/sdc"}});
    struct Case {
        const char *what;
        int slots;
        bool growFails;
        Lines growth;
        int slotsAfter;
    } cases[] = {
        {"two slots grow to four", 2, false, grow, 4},
        {"a growth that fails is only logged", 2, true, grow, 2},
        {"four slots are left alone", 4, false, {}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SystemOnSda(c.slots);
        sfdisktest::Table("sdb", kOldTable);
        sfdisktest::Table("sdc", kOldTable);
        if (c.growFails) {
            tarvtest::WriteFile("/tmp/mdadm.grow_fails", "");
        } else {
            tarvtest::RemoveAll("/tmp/mdadm.grow_fails");
        }
        Fresh();

        plantest::ListPtr disks(plantest::List({"/dev/sdb", "/dev/sdc"}));
        int32_t md2 = 2;
        RAID_LEVEL raid1 = RAID_LEVEL_RAID1;
        const SPACE_DISK_INIT request = Request(disks.get(), SPACE_DEVICE_PLAIN, &md2, &raid1);
        TLIBSZLIST *paths = nullptr;
        SPACE_PARTITION_LIST *plan = nullptr;
        // Expected to be 0 even when the growth fails: the disks are still prepared and joined,
        // and only the log and the slot count differ.
        ASSERT_EQ(TARVSpaceDiskInit(&request, &paths, &plan), 0);
        plantest::ListPtr pathsOwner(paths);
        PlanPtr planOwner(plan);

        EXPECT_EQ(Order(), Join({c.growth, prepared}));
        EXPECT_EQ(plantest::Items(paths), (Lines{"/dev/sdb3", "/dev/sdc3"}));
        // One planned partition, number 3, spans both disks. Its size is the whole disk less the
        // reserve.
        EXPECT_EQ(plantest::Nodes(plan),
                  (std::vector<Node>{{3, kSectors - plantest::kReserve7, {"/dev/sdb", "/dev/sdc"}}}));
        EXPECT_EQ(Numbers("sdb"), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Numbers("sdc"), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(MembersNow("/dev/md0"), (Lines{"/dev/sda1", "/dev/sdb1", "/dev/sdc1"}));
        EXPECT_EQ(MembersNow("/dev/md1"), (Lines{"/dev/sda2", "/dev/sdc2"}));
        EXPECT_EQ(SlotsNow("/dev/md0"), c.slotsAfter);
        EXPECT_EQ(SlotsNow("/dev/md1"), c.slotsAfter);
        EXPECT_EQ(tarvtest::SyslogContains("Failed to change RAID [/dev/md0] device count to 4, err=[0x"), c.growFails);
        EXPECT_EQ(tarvtest::SyslogContains("Failed to change RAID [/dev/md1] device count to 4, err=[0x"), c.growFails);
    }
}

TEST_F(SpaceDiskPrepare, EachDiskByItsPlaceInTheSystemArrays)
{
    // sda is in both arrays and a swap disk; sdc is only in md1 and not a swap disk; sdd
    // is only in md0 and a swap disk; sde is only in md0 and not a swap disk.
    Model(true, 4, "1 4");
    SystemArray("md0", 4, {{"sda1", "in_sync"}, {"sdd1", "in_sync"}, {"sde1", "in_sync"}});
    SystemArray("md1", 4, {{"sda2", "in_sync"}, {"sdc2", "in_sync"}});
    auto sdb = plantest::Disk("sdb", kSectors);
    auto sdga = plantest::Disk("sdga", kSectors);
    RAID_SYSTEM_INFO sys{};
    // Read once before the loop, so every row is judged by the same membership, even though the
    // first row adds sdb1 to md0 in the sysfs tree.
    ASSERT_EQ(TARVRaidSystemGet(&sys), 0);

    // A null "logged" means that the log is not checked for that row, not that it must be silent.
    struct Case {
        const char *disk;
        int result;
        Lines commands;
        bool recreated;
        const char *logged;
    } cases[] = {
        {"/dev/sdb", 0, Join({Recreated("/dev/sdb"), {"mdadm /dev/md0 -a /dev/sdb1"}}), true,
         "[Info] Create system partition of disk path '/dev/sdb', diskID.cnr=1"},
        {"/dev/sdga", 0, Recreated("/dev/sdga"), true,
         "[Info] Create system partition of disk path '/dev/sdga', diskID.cnr=2"},
        {"/dev/sdi", -1, {}, false, "Bad disk type: '/dev/sdi', errno=0xD00"},
        {"/dev/sda", 0, {}, false, nullptr},
        {"/dev/sdc", 0, {"mdadm /dev/md0 -a /dev/sdc1"}, false, nullptr},
        {"/dev/sdd", 0, {"mdadm /dev/md1 -a /dev/sdd2"}, false, nullptr},
        {"/dev/sde", 0, {}, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disk);
        sfdisktest::Table(c.disk, kOldTable);
        Fresh();
        DISK_LOCATION location{};
        // Parsing succeeds even for the USB disk sdi, so its -1 comes from the call under test and
        // not from a bad path.
        ASSERT_EQ(TARVDiskPathParse(c.disk, &location), 0);
        EXPECT_EQ(SpaceDiskSysPartitionCreateJoinOne(c.disk, &location, &sys), c.result);
        EXPECT_EQ(Order(), c.commands);
        if (c.recreated) {
            EXPECT_EQ(Numbers(c.disk), (std::vector<int>{1, 2}));
        } else {
            // The whole old table must survive, including data partition 3: a disk that is already
            // in a system array only joins the missing one, and its data partitions are not this
            // call's concern.
            EXPECT_TRUE(SameTable(sfdisktest::Entries(c.disk), kOldTable));
        }
        // The notes of new system partitions are error-level lines too.
        if (c.logged != nullptr) {
            EXPECT_EQ(PriorityOf(c.logged), LOG_ERR);
        }
    }
    DISK_LOCATION location{};
    EXPECT_EQ(SpaceDiskSysPartitionCreateJoinOne(nullptr, &location, &sys), -1);
    EXPECT_EQ(SpaceDiskSysPartitionCreateJoinOne("/dev/sdb", nullptr, &sys), -1);
    TARVRaidSystemFree(&sys);
}

TEST_F(SpaceDiskPrepare, AnUnknownStateLeavesTheDiskAlone)
{
    Model(true, 4, "");
    SystemArray("md0", 4, {{"sda1", "in_sync"}, {"sdb1", "in_sync"}});
    sfdisktest::Table("sdb", kOldTable);
    // The swap array could not be read: whether sdb1 is the root array's last good member
    // cannot be told from md0 alone.
    RAID_SYSTEM_INFO sys{};
    // Filled by hand so that pRoot is set while the swap array's pointer stays null, the state
    // this test is about.
    ASSERT_EQ(TARVRaidInfoGet("/dev/md0", &sys.pRoot), 1);
    DISK_LOCATION location{};
    ASSERT_EQ(TARVDiskPathParse("/dev/sdb", &location), 0);
    EXPECT_EQ(SpaceDiskSysPartitionCreateJoinOne("/dev/sdb", &location, &sys), -1);
    EXPECT_TRUE(Order().empty());
    EXPECT_TRUE(SameTable(sfdisktest::Entries("sdb"), kOldTable));
    TARVRaidSystemFree(&sys);

    // The whole preparation stops before it grows or changes anything.
    plantest::ListPtr disks(plantest::List({"/dev/sdb"}));
    // md1 was never added to the fake, so here the library's own read of the system arrays fails.
    EXPECT_EQ(TARVSpaceDiskSysPartitionCreateJoin(disks.get()), -1);
    EXPECT_TRUE(Order().empty());
    EXPECT_TRUE(SameTable(sfdisktest::Entries("sdb"), kOldTable));
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get system RAID info for /dev/sdb, errno=0x"));
    EXPECT_EQ(TARVSpaceDiskSysPartitionCreateJoin(nullptr), -1);
}

TEST_F(SpaceDiskPrepare, WholeDisksGetNoPartitions)
{
    Model(true, 4, "");
    SystemOnSda(4);
    auto sdb = plantest::Disk("sdb", kSectors);
    auto sdc = plantest::Disk("sdc", kSectors);
    sfdisktest::Table("sdb", kOldTable);
    sfdisktest::Table("sdc", kOldTable);
    plantest::ListPtr disks(plantest::List({"/dev/sdb", "/dev/sdc"}));
    int32_t md101 = 101;
    RAID_LEVEL raid1 = RAID_LEVEL_RAID1;
    const SPACE_DISK_INIT request = Request(disks.get(), SPACE_DEVICE_OLD_EUNIT, &md101, &raid1);
    TLIBSZLIST *paths = nullptr;
    // A null plan pointer is accepted here, as whole disks have no data partitions to plan.
    ASSERT_EQ(TARVSpaceDiskInit(&request, &paths, nullptr), 0);
    plantest::ListPtr owner(paths);
    EXPECT_EQ(plantest::Items(paths), (Lines{"/dev/sdb", "/dev/sdc"}));
    // Only partitions from 3 up are deleted. Partitions 1 and 2 stay, none is created and no
    // system array is changed.
    EXPECT_EQ(Order(), Join({DataCleaned("/dev/sdb"), DataCleaned("/dev/sdc")}));
    EXPECT_EQ(Numbers("sdb"), (std::vector<int>{1, 2}));
    EXPECT_EQ(Numbers("sdc"), (std::vector<int>{1, 2}));
}

TEST_F(SpaceDiskPrepare, WithoutRaidSupportTheSystemDiskKeepsItsPartitions)
{
    Model(false, 4, "");
    disktest::SysBlock({"sda", "sdb"});
    auto sdb = plantest::Disk("sdb", kSectors);
    const std::vector<sfdisktest::Partition> system = {{1, 63, 4980087, 0x83}, {2, 4980150, 1000000, 0x82},
                                                       {3, 5980150, 1000000, 0x83}};
    sfdisktest::Table("sda", system);
    // Partition 5 stands for old data outside the usual number 3. It must go as well, since the
    // disk is recreated from nothing.
    sfdisktest::Table("sdb", {{1, 256, 4980480, 0x83}, {2, 4980736, 4194304, 0x82}, {5, 9437184, 1000000, 0x83}});
    plantest::ListPtr disks(plantest::List({"/dev/sda", "/dev/sdb"}));
    ASSERT_EQ(TARVSpaceDiskSysPartitionCreateJoin(disks.get()), 0);
    EXPECT_TRUE(SameTable(sfdisktest::Entries("sda"), system));
    EXPECT_EQ(Order(), Recreated("/dev/sdb"));
    EXPECT_EQ(Numbers("sdb"), (std::vector<int>{1, 2}));
    EXPECT_TRUE(mdadm_.Calls().empty());
}

TEST_F(SpaceDiskPrepare, TheFirstDiskStaysPreparedWhenTheSecondFails)
{
    // Makes just the creation of partition 1 on sdc fail; the delete and the new signature before
    // it succeed, and sdb is not affected.
    Model(true, 4, "", "case \"$*\" in -N1*/dev/sdc) exit 1;; esac\n");
    SystemOnSda(4);
    auto sdb = plantest::Disk("sdb", kSectors);
    auto sdc = plantest::Disk("sdc", kSectors);
    plantest::ListPtr disks(plantest::List({"/dev/sdb", "/dev/sdc"}));
    int32_t md2 = 2;
    RAID_LEVEL raid1 = RAID_LEVEL_RAID1;
    const SPACE_DISK_INIT request = Request(disks.get(), SPACE_DEVICE_PLAIN, &md2, &raid1);
    TLIBSZLIST *paths = nullptr;
    SPACE_PARTITION_LIST *plan = nullptr;
    EXPECT_EQ(TARVSpaceDiskInit(&request, &paths, &plan), -1);
    EXPECT_EQ(paths, nullptr);
    EXPECT_EQ(plan, nullptr);
    // Nothing is undone, and no data partition is made.
    EXPECT_EQ(Numbers("sdb"), (std::vector<int>{1, 2}));
    EXPECT_TRUE(Numbers("sdc").empty());
    // sdb has already joined md0, because a disk is partitioned and joined before the next one is
    // started.
    EXPECT_EQ(MembersNow("/dev/md0"), (Lines{"/dev/sda1", "/dev/sdb1"}));
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to parse disk path /dev/sdc"));
    EXPECT_TRUE(tarvtest::SyslogContains("failed to init disks for system"));
}

TEST_F(SpaceDiskPrepare, AskedForNothingRunsNothing)
{
    Model(true, 4, "");
    SystemOnSda(4);
    plantest::ListPtr disks(plantest::List({"/dev/sdb"}));
    int32_t md2 = 2;
    RAID_LEVEL raid1 = RAID_LEVEL_RAID1;
    const SPACE_DISK_INIT request = Request(disks.get(), SPACE_DEVICE_PLAIN, &md2, &raid1);
    // The request is complete, but there is nowhere to return the paths. The call must refuse
    // before it touches the disk, hence the empty Order() below.
    EXPECT_EQ(TARVSpaceDiskInit(&request, nullptr, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters: no disk"));
    EXPECT_TRUE(Order().empty());
}

TEST_F(SpaceDiskPrepare, ByTypeAnSsdCacheGetsItsOwnPreparation)
{
    // sdc, an SSD, is in both system arrays and on the swap-disk list.
    Model(true, 4, "1 3");
    SystemArray("md0", 4, {{"sda1", "in_sync"}, {"sdc1", "in_sync"}});
    SystemArray("md1", 4, {{"sda2", "in_sync"}, {"sdc2", "in_sync"}});
    auto sdc = plantest::Disk("sdc", kSectors);
    plantest::SpacePtr space(plantest::Space(SPACE_DEVICE_PLAIN, {}));
    space->spaceType = SPACE_TYPE_SSD_CACHE;
    plantest::ListPtr disks(plantest::List({"/dev/sdc"}));
    TLIBSZLIST *parts = nullptr;
    // No array record is passed, and for a cache that is fine; a volume without one fails, as the
    // last test shows.
    ASSERT_EQ(TARVSpaceDiskInitByType(space.get(), disks.get(), nullptr, &parts), 0);
    plantest::ListPtr owner(parts);
    EXPECT_EQ(plantest::Items(parts), (Lines{"/dev/sdc1"}));
    // The members leave both arrays before the partitions under them are deleted. Each is marked
    // faulty first, because md does not remove an active member. Only partition 1 is made
    // afterwards, and it holds the cache data, so the disk ends up without system partitions.
    EXPECT_EQ(Order(), (Lines{"mdadm /dev/md0 -f /dev/sdc1", "mdadm /dev/md0 -r /dev/sdc1", "mdadm /dev/md1 -f /dev/sdc2",
                              "mdadm /dev/md1 -r /dev/sdc2", "sfdisk --fast-delete -1 /dev/sdc", "sfdisk -M1 /dev/sdc",
                              "sfdisk -N1 /dev/sdc"}));
    // The preparation also took disk 3 off the swap list "1 3" that Model() wrote.
    EXPECT_EQ(TARVDiskIsAssignedToSwap("/dev/sdc"), 0);
}

TEST_F(SpaceDiskPrepare, ByTypeTheArrayRecordChoosesTheDataPartitions)
{
    Model(true, 4, "");
    SystemOnSda(4);
    auto sdb = plantest::Disk("sdb", kSectors);
    plantest::ListPtr disks(plantest::List({"/dev/sdb"}));
    // Arrays above 100 of a mixed space lie on whole disks; others on partition 3.
    plantest::SpacePtr space(plantest::Space(SPACE_DEVICE_MIXED, {}));
    struct Case {
        int spaceType;
        int mdNo;
        Lines paths;
    } cases[] = {
        {SPACE_TYPE_UNUSED, 101, {"/dev/sdb"}},
        {SPACE_TYPE_STORAGE_POOL, 2, {"/dev/sdb3"}},
        {SPACE_TYPE_VOLUME, 3, {"/dev/sdb3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mdNo);
        sfdisktest::Table("sdb", kOldTable);
        space->spaceType = c.spaceType;
        // The record names /dev/sdb3 in every row, yet the row with array 101 expects /dev/sdb.
        // The returned path therefore follows from the array number and the space, not from the
        // member's path.
        plantest::Member member{"/dev/sdb3"};
        std::unique_ptr<RAID_INFO, void (*)(RAID_INFO *)> raid(plantest::Raid(c.mdNo, RAID_LEVEL_RAID1, {member}),
                                                               TARVRaidInfoFree);
        TLIBSZLIST *paths = nullptr;
        ASSERT_EQ(TARVSpaceDiskInitByType(space.get(), disks.get(), raid.get(), &paths), 0);
        plantest::ListPtr owner(paths);
        EXPECT_EQ(plantest::Items(paths), c.paths);
    }
}

TEST_F(SpaceDiskPrepare, ByTypeOtherTypesAndMissingArgumentsRunNothing)
{
    Model(true, 4, "");
    SystemOnSda(4);
    plantest::ListPtr disks(plantest::List({"/dev/sdb"}));
    plantest::SpacePtr space(plantest::Space(SPACE_DEVICE_PLAIN, {}));
    std::unique_ptr<RAID_INFO, void (*)(RAID_INFO *)> raid(plantest::Raid(2, RAID_LEVEL_RAID1, {}), TARVRaidInfoFree);
    // A non-null start value that shows whether the call wrote to its output. It lives on the
    // stack, so it must not be handed to a list owner or freed.
    TLIBSZLIST sentinel{};
    struct Case {
        const char *what;
        int spaceType;
        const RAID_INFO *raid;
        int result;
        bool listCleared;
        const char *logged;
    } cases[] = {
        {"no type", 0, raid.get(), 0, true, nullptr},
        {"above the known types", 32, raid.get(), 0, true, nullptr},
        {"two types at once", SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI_LUN, raid.get(), 0, true, nullptr},
        // Without the array's level the planner has nothing to plan by.
        {"a volume without an array record", SPACE_TYPE_VOLUME, nullptr, -1, false, "failed to init disks"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the syslog too, so a message from an earlier row cannot satisfy this one.
        Fresh();
        space->spaceType = c.spaceType;
        TLIBSZLIST *paths = &sentinel;
        EXPECT_EQ(TARVSpaceDiskInitByType(space.get(), disks.get(), c.raid, &paths), c.result);
        // Types without a preparation succeed and set the list to null, while the failing volume
        // leaves the caller's pointer as it was.
        EXPECT_EQ(paths, c.listCleared ? nullptr : &sentinel);
        EXPECT_TRUE(Order().empty());
        if (c.logged != nullptr) {
            EXPECT_TRUE(tarvtest::SyslogContains(c.logged));
        }
    }
    // Each call leaves out one required argument: the space, the disks or the place for the
    // result. The array record is not among them, since a cache does without it.
    TLIBSZLIST *paths = nullptr;
    EXPECT_EQ(TARVSpaceDiskInitByType(nullptr, disks.get(), raid.get(), &paths), -1);
    EXPECT_EQ(TARVSpaceDiskInitByType(space.get(), nullptr, raid.get(), &paths), -1);
    EXPECT_EQ(TARVSpaceDiskInitByType(space.get(), disks.get(), raid.get(), nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("bad parameters"));
}

}  // namespace
