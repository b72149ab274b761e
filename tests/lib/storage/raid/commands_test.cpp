#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "md_fake.h"
#include "mdadm_standin.h"
#include "planted.h"
#include "tarv/conf.h"
#include "tarv/list.h"
#include "tarv/raid.h"
#include "tarv_test.h"

namespace {

using Argv = std::vector<std::string>;

// Drops argv[0], the program path, so that expected lists hold arguments only. This relies on each
// recorded call having at least that one element.
std::vector<Argv> Calls(const tarvtest::StandIn &s)
{
    std::vector<Argv> out;
    for (const tarvtest::StandInCall &c : s.Calls())
        out.emplace_back(c.argv.begin() + 1, c.argv.end());
    return out;
}

// The calls other than the superblock reads.
std::vector<Argv> Changes(const tarvtest::StandIn &s)
{
    // A call without any arguments is kept as well; the empty check has to come first, because
    // a[0] would be undefined there.
    std::vector<Argv> out;
    for (const Argv &a : Calls(s))
        if (a.empty() || a[0] != "-E")
            out.push_back(a);
    return out;
}

// Compares whole arguments, so looking for "-z" does not match a longer one that merely starts
// with it.
bool Has(const Argv &argv, const std::string &arg)
{
    for (const std::string &a : argv)
        if (a == arg)
            return true;
    return false;
}

// Globals, because CountSleep is a plain function handed to the clock and has no object to keep
// its counts in. SetUp zeroes both, one for the number of sleeps and one for their seconds.
int gSleeps = 0;
unsigned gSlept = 0;
time_t FixedNow() { return 1700000000; }  // 2023-11-14 22:13:20 UTC
void CountSleep(unsigned s)
{
    ++gSleeps;
    gSlept += s;
}

// The caller owns the list and frees it with TLIBCSzListFree.
TLIBSZLIST *List(const std::vector<std::string> &items)
{
    TLIBSZLIST *l = TLIBCSzListAlloc(1024);
    for (const std::string &i : items)
        TLIBCSzListPush(&l, i.c_str());
    return l;
}

class RaidCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake arrays live in state shared by the whole process, so those of an earlier test
        // have to go first.
        mdfake::Arrays().clear();
        mdadm_ = mdadmtest::Install();
        RAID_CLOCK clock{FixedNow, CountSleep};
        TARVRaidClockSet(&clock);
        gSleeps = 0;
        gSlept = 0;
        // File names built from the clock use local time; with UTC the fixed time always reads
        // 20231114_221320.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        // Takes the counting clock away again, so that later tests outside this fixture do not run
        // on it.
        TARVRaidClockSet(nullptr);
        TARVPlatformSet(nullptr);
    }
    // An array of the md level with members sda3 .. in sync.
    void Array(const std::string &md, int mdLevel, int raidDisks)
    {
        // Letter and slot rise together: three disks give sda3, sdb3 and sdc3 in slots 0, 1 and 2.
        // The partition is 3 for whatever array is named, md0 and md1 included.
        for (int i = 0; i < raidDisks; ++i)
            mdfake::Member(md, std::string("sd") + static_cast<char>('a' + i) + "3", "in_sync", std::to_string(i));
        // An array is described twice, by its sysfs members and by this info record. A test that
        // changes one side has to keep the other in step.
        mdfake::AddArray("/dev/" + md, mdfake::Info(mdLevel, raidDisks));
    }
    tarvtest::StandIn mdadm_{""};
};

TEST_F(RaidCommands, CreateCommandLines)
{
    // Major and minor metadata version, printed as "0.90"; a null pointer gives "1.2".
    int32_t meta090[2] = {0, 90};
    // Devices plus spares say how many members the command needs, and "missing" fills the gap: 3 +
    // 1 = 4 with three members given adds one. Five members for four places fail and run nothing.
    // "-x" appears for levels 1 and 5 only, "--assume-clean" for level 10 but not level 0, and a
    // single device needs "-f". The size goes in as bytes and out as KiB: 3 GiB / 1024 = 3145728.
    struct Case {
        const char *what;
        RAID_LEVEL level;
        int raidDevices, spares;
        std::vector<std::string> members;
        int32_t *meta;
        int needsResync;
        uint64_t size;
        int result;
        Argv want;
    } cases[] = {
        {"raid1 with one member", RAID_LEVEL_RAID1, 2, 0, {"/dev/sda3"}, nullptr, 1, 0, 0,
         {"-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l1", "-n2", "-x0", "/dev/sda3", "missing"}},
        {"raid5 one short", RAID_LEVEL_RAID5, 3, 1, {"/dev/sda3", "/dev/sdb3", "/dev/sdc3"}, nullptr, 1, 0, 0,
         {"-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l5", "-n3", "-x1", "/dev/sda3", "/dev/sdb3", "/dev/sdc3",
          "missing"}},
        {"raid5 too many", RAID_LEVEL_RAID5, 3, 1,
         {"/dev/sda3", "/dev/sdb3", "/dev/sdc3", "/dev/sdd3", "/dev/sde3"}, nullptr, 1, 0, -1, {}},
        {"raid10 without resync", RAID_LEVEL_RAID10, 4, 0, {"/dev/sda3", "/dev/sdb3", "/dev/sdc3", "/dev/sdd3"},
         nullptr, 0, 0, 0,
         {"-C", "/dev/md2", "-e", "1.2", "-amd", "--assume-clean", "-R", "-l10", "-n4", "-pn2", "/dev/sda3",
          "/dev/sdb3", "/dev/sdc3", "/dev/sdd3"}},
        {"raid0 never assumes clean", RAID_LEVEL_RAID0, 2, 0, {"/dev/sda3", "/dev/sdb3"}, nullptr, 0, 0, 0,
         {"-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l0", "-n2", "/dev/sda3", "/dev/sdb3"}},
        {"one device, 0.90, 3 GiB", RAID_LEVEL_RAID1, 1, 0, {"/dev/sda3"}, meta090, 1, 3ULL << 30, 0,
         {"-C", "/dev/md2", "-e", "0.90", "-amd", "-R", "-l1", "-f", "-n1", "-x0", "-z", "3145728", "/dev/sda3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with no recorded calls; otherwise the comparison below would also see
        // the commands of earlier cases.
        mdadm_ = mdadmtest::Install();
        TLIBSZLIST *members = List(c.members);
        RAID_CREATE_REQ req{};
        // The field wants a plain char pointer, but a literal stands behind it, so nothing may
        // write through it.
        req.szDevice = const_cast<char *>("/dev/md2");
        req.pMetaVersion = c.meta;
        req.level = c.level;
        req.spares = c.spares;
        req.raidDevices = c.raidDevices;
        req.size = c.size;
        req.pMembers = members;
        req.needsResync = c.needsResync;
        mdadm_.Script("exit 0");
        EXPECT_EQ(TARVRaidCreate(&req), c.result);
        if (c.result == 0)
            EXPECT_EQ(Calls(mdadm_), std::vector<Argv>{c.want});
        else
            EXPECT_TRUE(Calls(mdadm_).empty());
        TLIBCSzListFree(members);
    }
}

TEST_F(RaidCommands, CreateSizeHintCountsOnlyRootsFileAndFittingMembers)
{
    // Only the sizes matter: the hint file below asks for 1 GiB, which fits into 2 GiB but not
    // into 512 MiB.
    tarvtest::LoopDevice big(2ULL << 30, "/dev/sda3");
    tarvtest::LoopDevice small(512ULL << 20, "/dev/sdb3");
    tarvtest::WriteFile("/tmp/volume.1", "");
    mdadm_.Script("exit 0");
    auto create = [&](const std::vector<std::string> &members) {
        TLIBSZLIST *l = List(members);
        RAID_CREATE_REQ req{};
        req.szDevice = const_cast<char *>("/dev/md2");
        req.level = RAID_LEVEL_RAID1;
        req.raidDevices = static_cast<int>(members.size());
        req.pMembers = l;
        req.needsResync = 1;
        EXPECT_EQ(TARVRaidCreate(&req), 0);
        TLIBCSzListFree(l);
        // Calls pile up within this test, so only the last one belongs to this create.
        return Calls(mdadm_).back();
    };
    Argv a = create({"/dev/sda3"});
    // The number in the file name counts GiB and mdadm takes KiB: 1 * 1048576.
    EXPECT_TRUE(Has(a, "-z") && Has(a, "1048576"));
    EXPECT_FALSE(Has(create({"/dev/sdb3"}), "-z"));
    // Once the file belongs to another user the hint is ignored, although the member is large
    // enough. Changing the owner requires the test to run as root.
    ASSERT_EQ(chown("/tmp/volume.1", 1000, 1000), 0);
    EXPECT_FALSE(Has(create({"/dev/sda3"}), "-z"));
    EXPECT_EQ(RaidCreateSizeHintGet(), 0u);
    unlink("/tmp/volume.1");
    // 5000 GiB does not wrap.
    tarvtest::WriteFile("/tmp/volume.5000", "");
    // 5000 * 1048576 KiB is more than the 4294967295 that 32 bits can hold.
    EXPECT_EQ(RaidCreateSizeHintGet(), 5242880000ULL);
    unlink("/tmp/volume.5000");
}

TEST_F(RaidCommands, AddByLevel)
{
    // Level 1 takes a new disk with "-a" and level -1, linear in md's numbering, through "--grow".
    // Level 0 cannot take one and fails before mdadm runs, which is why two commands are expected
    // for three calls.
    Array("md2", 1, 2);
    Array("md3", -1, 2);
    Array("md4", 0, 2);
    mdadm_.Script("echo added; exit 0");
    EXPECT_EQ(TARVRaidAdd("/dev/md2", "/dev/sdd3"), 0);
    EXPECT_EQ(tarvtest::ReadFile("/tmp/raid_add.log"), "added\n");
    EXPECT_EQ(TARVRaidAdd("/dev/md3", "/dev/sdd3"), 0);
    EXPECT_EQ(TARVRaidAdd("/dev/md4", "/dev/sdd3"), -1);
    EXPECT_EQ(Calls(mdadm_),
              (std::vector<Argv>{{"/dev/md2", "-a", "/dev/sdd3"}, {"--grow", "/dev/md3", "-a", "/dev/sdd3"}}));
    // A failed add names the command as it ran, array included, and what the runner gave.
    mdadm_.Script("exit 2");
    for (auto [md, line] : {std::pair{"/dev/md2", "Failed to '/sbin/mdadm /dev/md2 -a /dev/sdd3'"},
                            std::pair{"/dev/md3", "Failed to '/sbin/mdadm --grow /dev/md3 -a /dev/sdd3'"}}) {
        SCOPED_TRACE(md);
        // Cleared per array, so that the second check cannot be met by a message of the first.
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVRaidAdd(md, "/dev/sdd3"), -1);
        EXPECT_TRUE(tarvtest::SyslogContains(std::string(line) + ", WEXITSTATUS(err) = 2, ret = 2"));
    }
}

TEST_F(RaidCommands, AddLogNeverFollowsAPlantedLink)
{
    // Whatever another user put at the log's name first is replaced by root's own log:
    // the add neither writes through it nor hangs on it, and a directory there (moved
    // aside, never written into) stops no repair.
    Array("md2", 1, 2);
    mdadm_.Script("echo added; exit 0");
    for (const tarvtest::PlantCase &c : tarvtest::AllPlants()) {
        SCOPED_TRACE(c.what);
        // Clears away the log of the round before, so that the next plant finds the name free.
        tarvtest::RemoveAll("/tmp/raid_add.log");
        ASSERT_TRUE(tarvtest::PlantAt("/tmp/raid_add.log", c.plant));
        EXPECT_EQ(TARVRaidAdd("/dev/md2", "/dev/sdd3"), 0);
        const std::vector<std::string> aside = tarvtest::MovedAside("/tmp/raid_add.log");
        // Only a directory is kept under another name; the other kinds are replaced and leave
        // nothing beside the log.
        EXPECT_EQ(aside.size(), c.plant == tarvtest::Plant::kDirectory ? 1u : 0u);
        for (const std::string &moved : aside) {
            EXPECT_TRUE(std::filesystem::is_empty(moved));
            // Removed so that the next round counts from zero.
            tarvtest::RemoveAll(moved);
        }
        EXPECT_EQ(tarvtest::ReadFile(tarvtest::kVictim), tarvtest::kVictimText);
        struct stat st {};
        // lstat looks at the name itself; stat would follow a link and report a regular file even
        // if the link were still there.
        ASSERT_EQ(lstat("/tmp/raid_add.log", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(tarvtest::ReadFile("/tmp/raid_add.log"), "added\n");
    }
    unlink("/tmp/raid_add.log");
}

TEST_F(RaidCommands, DevCountChangeNamesTheBackupFileOnParityLevels)
{
    // One disk more makes 4 of 3 on level 5 and 3 of 2 on level 1. Only the level 5 command
    // carries a backup file, named after the array and the time of the fixed clock.
    Array("md2", 5, 3);
    Array("md3", 1, 2);
    mdadm_.Script("exit 0");
    EXPECT_EQ(TARVRaidDevCountChange("/dev/md2", 1), 0);
    EXPECT_EQ(TARVRaidDevCountChange("/dev/md3", 1), 0);
    EXPECT_EQ(Calls(mdadm_),
              (std::vector<Argv>{{"--grow", "/dev/md2", "-n", "4", "--backup-file=/etc/raid/bkp_reshape/md2_20231114_221320"},
                                 {"--grow", "/dev/md3", "-n", "3"}}));
    struct stat st {};
    EXPECT_EQ(stat("/etc/raid/bkp_reshape", &st), 0);
    // Seconds slept over both calls together, not the number of sleeps.
    EXPECT_EQ(gSlept, 4u);
    // A change by zero disks is refused.
    EXPECT_EQ(TARVRaidDevCountChange("/dev/md2", 0), -1);
}

TEST_F(RaidCommands, RemoveDiskWaitsForTheFault)
{
    Array("md2", 1, 2);
    // The member turns faulty once mdadm was asked to fail it.
    mdadm_.Script("if [ \"$2\" = -f ]; then echo faulty > " + mdfake::MdDir("md2") + "/dev-sdb3/state; fi; exit 0");
    EXPECT_EQ(TARVRaidRemoveDisk("/dev/md2", "/dev/sdb3", 1), 0);
    EXPECT_EQ(Calls(mdadm_), (std::vector<Argv>{{"/dev/md2", "-f", "/dev/sdb3"}, {"/dev/md2", "-r", "/dev/sdb3"}}));
    // The first look already finds the member faulty, so removal follows without a wait.
    EXPECT_EQ(gSleeps, 0);

    mdadm_ = mdadmtest::Install();
    mdadm_.Script("exit 0");
    // The script above left the member faulty, so it is put back in sync. This time the mdadm
    // script changes nothing and the fault never shows.
    mdfake::Member("md2", "sdb3", "in_sync", "1");
    EXPECT_EQ(TARVRaidRemoveDisk("/dev/md2", "/dev/sdb3", 1), -1);
    // A member that never turned faulty must not be removed: the "-r" command is missing and the
    // call fails.
    EXPECT_EQ(Calls(mdadm_), (std::vector<Argv>{{"/dev/md2", "-f", "/dev/sdb3"}}));
    EXPECT_EQ(gSleeps, 5);  // six looks
}

TEST_F(RaidCommands, RebuildWaitFollowsTheSyncState)
{
    Array("md2", 1, 2);
    int reads = 0;
    // Runs ahead of each request to the fake array. Counting just the info requests, the first two
    // see a sync in progress and later ones see zeros, which means that none is running.
    mdfake::Arrays()["/dev/md2"].before = [&](mdfake::Array &a, mdfake::Request r) {
        if (r != mdfake::Request::kInfo)
            return;
        ++reads;
        a.sync = reads < 3 ? std::array<unsigned long long, 3>{1, 10, 100} : std::array<unsigned long long, 3>{};
    };
    EXPECT_EQ(TARVRaidRebuildWait("/dev/md2", RAID_STATUS_NORMAL), 0);
    // Three periods: two that find the sync running and one that finds it over.
    EXPECT_EQ(gSleeps, 3);

    // Idle but degraded with a slot missing: six more periods, then the mask decides.
    gSleeps = 0;
    // The hook refers to the local counter and would set sync again on each read, so it is taken
    // out before the idle case.
    mdfake::Arrays()["/dev/md2"].before = nullptr;
    mdfake::Member("md2", "sdb3", "faulty", "1");
    // Says the same as the faulty member in sysfs: one of two disks is active.
    mdfake::Arrays()["/dev/md2"].info.active_disks = 1;
    mdfake::Arrays()["/dev/md2"].status = 1;
    EXPECT_EQ(TARVRaidRebuildWait("/dev/md2", RAID_STATUS_NORMAL), -1);
    // The one period of an idle array plus the six more: 1 + 6 = 7.
    EXPECT_EQ(gSleeps, 7);
    gSleeps = 0;
    // The same array passes once the caller accepts a degraded state.
    EXPECT_EQ(TARVRaidRebuildWait("/dev/md2", RAID_STATUS_DEGRADED), 0);

    gSleeps = 0;
    mdfake::Arrays()["/dev/md2"].state = mdfake::State::kAbsent;
    EXPECT_EQ(TARVRaidRebuildWait("/dev/md2", 0), -1);
    // An array that is not there gets six periods to show up before the wait fails.
    EXPECT_EQ(gSleeps, 6);
}

class RaidSuperblockClean : public RaidCommands {
protected:
    void SetUp() override
    {
        RaidCommands::SetUp();
        // Decides which devices are scanned and in what order. sda has no superblock listing, sdc1
        // gets the UUID of another array, and the other three share kUuid. isda1 shows that names
        // outside the plain sd pattern are covered too.
        tarvtest::WriteFile("/tmp/partitions.fixture",
                            "major minor  #blocks  name\n\n"
                            "   8        0  976762584 sda\n"
                            "   8        3  971755520 sda3\n"
                            "   8       19  971755520 sdb3\n"
                            "  65        1  971755520 isda1\n"
                            "   8       33     102400 sdc1\n");
        // Takes off the mount of an earlier test so that mounts do not stack up. It fails when
        // there is none, which does no harm, so the result is ignored.
        umount2("/proc/partitions", MNT_DETACH);
        // Without the mount the code under test would read the partitions of the machine itself,
        // so setup gives up here.
        if (mount("/tmp/partitions.fixture", "/proc/partitions", nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error(std::string("bind /proc/partitions: ") + strerror(errno));
        for (const char *dev : {"/dev/sda3", "/dev/sdb3", "/dev/isda1"})
            mdadmtest::Examine(dev, mdadmtest::Listing12(dev, 2, "raid1", 2, "Active device 0", kUuid));
        mdadmtest::Examine("/dev/sdc1", mdadmtest::Listing12("/dev/sdc1", 3, "raid1", 2, "Active device 0",
                                                             "aaaaaaaa:bbbbbbbb:cccccccc:dddddddd"));
        Array("md2", 1, 2);
    }
    static constexpr const char *kUuid = "1b7a3e0c:5d2f9a41:8c6e2b17:f04d93a5";
};

TEST_F(RaidSuperblockClean, ZeroesExactlyTheMembersOfTheArray)
{
    // Answers "-E" from a file named after the device with "/" turned into "_", so /dev/sda3 is
    // read from "_dev_sda3"; a device without a file gets status 1. Other commands succeed.
    mdadm_.Script(std::string("case \"$1\" in -E) f=\"") + mdadmtest::kExamineDir +
                  "/$(printf '%s' \"$2\" | tr / _)\"; [ -f \"$f\" ] && cat \"$f\" && exit 0; exit 1;; esac; exit 0");
    RAID_INFO info{};
    strcpy(info.szPath, "/dev/md2");
    EXPECT_EQ(TARVRaidCleanSuperblock(&info, kUuid), 0);
    // The commands come in the order of the partition list. isda1 is cleared although sysfs knows
    // only sda3 and sdb3 as members, so the UUID in the superblock decides.
    EXPECT_EQ(Changes(mdadm_), (std::vector<Argv>{{"--zero-superblock", "/dev/sda3"},
                                                  {"--zero-superblock", "/dev/sdb3"},
                                                  {"--zero-superblock", "/dev/isda1"}}));
}

TEST_F(RaidSuperblockClean, AFailedZeroingStopsTheScanAndFailsTheRemoval)
{
    // As in the test above, except that zeroing now fails.
    mdadm_.Script(std::string("case \"$1\" in -E) f=\"") + mdadmtest::kExamineDir +
                  "/$(printf '%s' \"$2\" | tr / _)\"; [ -f \"$f\" ] && cat \"$f\" && exit 0; exit 1;;"
                  " --zero-superblock) exit 1;; esac; exit 0");
    RAID_INFO info{};
    strcpy(info.szPath, "/dev/md2");
    EXPECT_EQ(TARVRaidCleanSuperblock(&info, kUuid), -1);
    // The scan ends at the first failure: sdb3 and isda1 carry the same UUID but are not tried.
    EXPECT_EQ(Changes(mdadm_), (std::vector<Argv>{{"--zero-superblock", "/dev/sda3"}}));
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to clean suerblock of '/dev/sda3'"));

    mdadm_ = mdadmtest::Install();
    mdadm_.Script(std::string("case \"$1\" in -E) f=\"") + mdadmtest::kExamineDir +
                  "/$(printf '%s' \"$2\" | tr / _)\"; [ -f \"$f\" ] && cat \"$f\" && exit 0; exit 1;;"
                  " --zero-superblock) exit 1;; esac; exit 0");
    RAID_INFO *pInfo = nullptr;
    // The removal needs the full record of the array, not just a path as above. The test owns the
    // record and frees it after the call.
    ASSERT_EQ(TARVRaidInfoGet("/dev/md2", &pInfo), 1);
    EXPECT_EQ(TARVRaidRemove(pInfo), -1);
    TARVRaidInfoFree(pInfo);
    const std::vector<Argv> changes = Changes(mdadm_);
    ASSERT_FALSE(changes.empty());
    // The array is stopped before any superblock is touched. A later failure to clear one still
    // makes the whole removal fail.
    EXPECT_EQ(changes[0], (Argv{"-S", "/dev/md2"}));
}

TEST_F(RaidCommands, SystemAddTakesPartitionTwoOnlyOfASwapDisk)
{
    disktest::WriteDefaults();
    eboxtest::MountScsiHostTree();
    tarvtest::WriteFile(TLIB_INFO_CONF, "swap_disks=\"1\"\n");  // sda only
    Array("md0", 1, 2);
    Array("md1", 1, 2);
    mdadm_.Script("exit 0");
    EXPECT_EQ(TARVRaidSystemAdd("/dev/sda"), 0);
    EXPECT_EQ(TARVRaidSystemAdd("/dev/sdb"), 0);
    // Partition 1 goes into md0 for both disks, while partition 2 goes into md1 for sda alone,
    // because sdb is no swap disk.
    EXPECT_EQ(Calls(mdadm_), (std::vector<Argv>{{"/dev/md0", "-a", "/dev/sda1"},
                                                {"/dev/md1", "-a", "/dev/sda2"},
                                                {"/dev/md0", "-a", "/dev/sdb1"}}));
    mdadm_.Script("exit 1");
    EXPECT_EQ(TARVRaidSystemAdd("/dev/sdb"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to add /dev/sdb into /dev/md0"));
}

TEST(RaidSwitches, ScrubbingMarker)
{
    char buf[64];
    // "/.scrubbing.md2" has 15 characters and needs a 16th byte for the terminating zero, so 15 is
    // just too small.
    EXPECT_EQ(TARVRaidGenDataScrubbingFilePath("/dev/md2", buf, 15), -1);
    EXPECT_EQ(TARVRaidGenDataScrubbingFilePath("/dev/md2", buf, 16), 0);
    EXPECT_STREQ(buf, "/.scrubbing.md2");
    // No array name is left after the slash, so there is nothing to build a path from.
    EXPECT_EQ(TARVRaidGenDataScrubbingFilePath("/", buf, sizeof(buf)), -1);
    tarvtest::WriteFile("/.scrubbing.md2", "");
    EXPECT_EQ(TARVRaidRemoveDataScrubbing("/dev/md2"), 0);
    EXPECT_FALSE(tarvtest::Exists("/.scrubbing.md2"));
    // Removing a marker that is already gone counts as success, so callers need not look first.
    EXPECT_EQ(TARVRaidRemoveDataScrubbing("/dev/md2"), 0);
}

TEST(RaidSwitches, BadSectorRemap)
{
    mdfake::MdFile("md2", "auto_remap", "0\n");
    // Any nonzero value ends up as "1" in the file; 5 is not passed through.
    EXPECT_EQ(TARVRaidBadSectorRemap("/dev/md2", 5), 0);
    EXPECT_EQ(tarvtest::ReadFile("/sys/block/md2/md/auto_remap"), "1\n");
    EXPECT_EQ(TARVRaidBadSectorRemap("/dev/md2", 0), 0);
    EXPECT_EQ(tarvtest::ReadFile("/sys/block/md2/md/auto_remap"), "0\n");
    // Only md arrays have this switch, so a plain disk is refused.
    EXPECT_EQ(TARVRaidBadSectorRemap("/dev/sda", 1), -1);
}

}  // namespace
