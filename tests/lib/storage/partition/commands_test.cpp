#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "../raid/mdadm_standin.h"
#include "common/fd.h"
#include "planted.h"
#include "sfdisk_standin.h"
#include "tarv/ha.h"
#include "tarv/partition.h"
#include "tarv_test.h"

namespace {

using Argv = std::vector<std::string>;

// A 2 TB disk: 3,907,029,168 sectors.
constexpr uint64_t kDiskSectors = 3907029168ULL;

// Drops the program name from each call and leaves out the "-l" listings, so the expected lists
// hold only the calls that alter something and do not depend on how often the table is read.
std::vector<Argv> Changes(const tarvtest::StandIn &s)
{
    std::vector<Argv> out;
    for (const tarvtest::StandInCall &c : s.Calls())
        if (c.argv.size() < 2 || c.argv[1] != "-l")
            out.emplace_back(c.argv.begin() + 1, c.argv.end());
    return out;
}

// Puts 0x55 0xAA at bytes 510 and 511, the MS-DOS signature that ends the first sector. The other
// bytes of the sector stay as they are.
void WriteSignature(const std::string &disk)
{
    const unsigned char sig[2] = {0x55, 0xAA};
    const int fd = open(disk.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, sig, 2, 510), 2);
    fsync(fd);
    close(fd);
}

void HighAvailability(unsigned long long wish)
{
    tarvtest::MakeDirs("/usr/tarv/tarvha/lib");
    tarvtest::WriteFile(TARV_HA_LIB_PATH, tarvtest::ReadFile(std::string(TARV_SHIM_DIR) + "/libshim_ha_standin.so"),
                        0755);
    tarvtest::WriteFile(TARV_HA_RUNNING_MARK, "");
    setenv("HA_STANDIN_PARTITION_SIZE", std::to_string(wish).c_str(), 1);
}

class PartitionCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        disktest::WriteDefaults();  // no RAID support: Linux types, kind 0
        sfdisk_ = sfdisktest::Install();
    }
    tarvtest::StandIn sfdisk_{""};
    // The commands take the layout version by pointer, so it needs a variable.
    int version7_ = 7;
};

TEST_F(PartitionCommands, SystemPartitionsOnANewTableMakeARecognisedLayout)
{
    tarvtest::LoopDevice disk(kDiskSectors * 512, "/dev/sda");
    EXPECT_EQ(TARVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version7_), 0);
    // The order is table first, then partition 1, then 2. Partition 1 follows a gap of 256 sectors
    // and ends at 256 + 4980480 = 4980736, where partition 2 begins with no gap.
    EXPECT_EQ(Changes(sfdisk_),
              (std::vector<Argv>{{"-M1", "/dev/sda"},
                                 {"-N1", "-uS", "-q", "-f", "-j256", "-z4980480", "-t83", "-F", "/dev/sda"},
                                 {"-N2", "-uS", "-q", "-f", "-j0", "-z4194304", "-t82", "-F", "/dev/sda"}}));
    int version = 0;
    EXPECT_EQ(TARVPartitionCheckLayout("/dev/sda", 0, &version), 1);
    EXPECT_EQ(version, 7);
    int table = 0;
    ASSERT_EQ(TARVPartitionTableTypeGet("/dev/sda", &table), 0);
    EXPECT_EQ(table, PARTITION_TABLE_MSDOS);

    // A failing partition 1 stops before partition 2.
    sfdisk_ = sfdisktest::Install("[ \"$1\" = -N1 ] && exit 3");
    EXPECT_EQ(TARVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version7_), -1);
    // The two calls are "-M1" and the failing "-N1"; no "-N2" follows.
    EXPECT_EQ(Changes(sfdisk_).size(), 2u);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to partition disk /dev/sda, err=3"));
}

TEST_F(PartitionCommands, DataPartitionTakesTheRestOrWhatHighAvailabilityWishes)
{
    tarvtest::LoopDevice disk(kDiskSectors * 512, "/dev/sda");
    ASSERT_EQ(TARVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version7_), 0);
    sfdisk_ = sfdisktest::Install();
    EXPECT_EQ(TARVPartitionCreate("/dev/sda", PARTITION_CREATE_DATA, &version7_), 0);
    EXPECT_EQ(Changes(sfdisk_),
              (std::vector<Argv>{{"-N3", "-uS", "-q", "-f", "-j262144", "-z-1", "-t83", "-F", "/dev/sda"}}));
    unsigned long long start = 0;
    // Partition 2 ends at 4980736 + 4194304 = 9175040, and the gap of 262144 sectors puts
    // partition 3 at 9437184. The result is its size, which reaches to the end of the disk.
    EXPECT_EQ(RCPartitionConfigs(3, "/dev/sda", &start, nullptr), static_cast<long long>(kDiskSectors - 9437184));
    EXPECT_EQ(start, 9437184u);

    HighAvailability(1000000);
    sfdisk_ = sfdisktest::Install();
    EXPECT_EQ(TARVPartitionCreate("/dev/sda", PARTITION_CREATE_DATA, &version7_), 0);
    // The wished size takes the place of -1, which stands for all the remaining space.
    EXPECT_EQ(Changes(sfdisk_),
              (std::vector<Argv>{{"-N3", "-uS", "-q", "-f", "-j262144", "-z1000000", "-t83", "-F", "/dev/sda"}}));

    // Neither bit: nothing runs.
    sfdisk_ = sfdisktest::Install();
    EXPECT_EQ(TARVPartitionCreate("/dev/sda", 0, &version7_), -1);
    EXPECT_EQ(TARVPartitionCreate(nullptr, PARTITION_CREATE_DATA, &version7_), -1);
    EXPECT_TRUE(sfdisk_.Calls().empty());
}

TEST_F(PartitionCommands, LogicalPartitionsInsideTheExtendedPartition)
{
    tarvtest::LoopDevice disk(kDiskSectors * 512, "/dev/sda");
    ASSERT_EQ(TARVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version7_), 0);
    WriteSignature("/dev/sda");
    sfdisk_ = sfdisktest::Install("[ \"$1\" = -l ] || echo \"made $1\"");
    EXPECT_EQ(TARVPartitionLogicalCreate("/dev/sda", &version7_, 5, 1000, 0x83), 0);
    // Number 5 prepares the disk first: partitions from 3 up are deleted, the signature is written
    // and an extended partition 3 is made, which ends 14160 sectors before the disk does. The
    // logical partition starts 16096 sectors into it: 9437184 + 16096 = 9453280.
    EXPECT_EQ(Changes(sfdisk_),
              (std::vector<Argv>{{"--fast-delete", "3:128", "/dev/sda"},
                                 {"-M1", "/dev/sda"},
                                 {"-N3", "-E", "-uS", "-q", "-f", "-j262144", "-z3897577824", "-tf", "-F", "/dev/sda"},
                                 {"-N5", "-uS", "-q", "-f", "-o9453280", "-z1000", "-t83", "-F", "/dev/sda"}}));
    // The system partitions survive the cleaning and the new signature.
    EXPECT_EQ(RCPartitionConfigs(1, "/dev/sda", nullptr, nullptr), 4980480);
    EXPECT_EQ(tarvtest::ReadFile("/var/log/partition"), "made -N5\n");

    sfdisk_ = sfdisktest::Install("[ \"$1\" = -l ] || echo \"made $1\"");
    EXPECT_EQ(TARVPartitionLogicalCreate("/dev/sda", &version7_, 6, 0, 0x83), 0);
    // Number 6 leaves the extended partition alone and only adds one. It starts 16096 sectors
    // after the end of number 5, at 9470376, and size 0 becomes -1, the rest.
    EXPECT_EQ(Changes(sfdisk_),
              (std::vector<Argv>{{"-N6", "-uS", "-q", "-f", "-o" + std::to_string(9453280 + 1000 + 16096), "-z-1",
                                  "-t83", "-F", "/dev/sda"}}));
    EXPECT_EQ(tarvtest::ReadFile("/var/log/partition"), "made -N5\nmade -N6\n");

    // A first failure is tried once more; a second one fails the call.
    tarvtest::RemoveAll("/tmp/failed.once");
    // The first "-N5" leaves a marker and fails, and the second finds the marker and passes. A
    // marker from an earlier run would hide the failure, so it is removed beforehand.
    sfdisk_ = sfdisktest::Install("if [ \"$1\" = -N5 ] && [ ! -f /tmp/failed.once ]; then : > /tmp/failed.once; exit 4; fi");
    EXPECT_EQ(TARVPartitionLogicalCreate("/dev/sda", &version7_, 5, 0, 0x83), 0);
    EXPECT_EQ(Changes(sfdisk_).size(), 5u);
    sfdisk_ = sfdisktest::Install("[ \"$1\" = -N5 ] && exit 4");
    EXPECT_EQ(TARVPartitionLogicalCreate("/dev/sda", &version7_, 5, 0, 0x83), -1);
    // Four calls plus one repeat, the same number as in the case that recovered: there is no third
    // attempt.
    EXPECT_EQ(Changes(sfdisk_).size(), 5u);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to [/sbin/sfdisk -N5 -uS -q -f -o9453280 -z-1 -t83 -F /dev/sda], err=4"));
}

TEST_F(PartitionCommands, LogicalPartitionRefusesADiskNoLargerThanTheReserve)
{
    // 8388608 sectors is less than 9437184, where the extended partition would start, so its size
    // comes out as 0.
    tarvtest::LoopDevice disk(8388608ULL * 512, "/dev/sda");
    WriteSignature("/dev/sda");
    sfdisktest::Table("sda", {{1, 256, 4980480, 0x83}, {2, 4980736, 4194304, 0x82}});
    EXPECT_EQ(TARVPartitionLogicalCreate("/dev/sda", &version7_, 5, 0, 0x83), -1);
    // The refusal comes before the cleaning, so sfdisk is not run at all and both existing entries
    // remain.
    EXPECT_TRUE(sfdisk_.Calls().empty());
    EXPECT_EQ(sfdisktest::Entries("sda").size(), 2u);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get ext partition size [/dev/sda], size=0"));
    // Number 4 is refused as well; logical partitions are numbered from 5.
    EXPECT_EQ(TARVPartitionLogicalCreate("/dev/sda", &version7_, 4, 0, 0x83), -1);
}

TEST_F(PartitionCommands, CleanDeletesByModeAndKeepsTheRest)
{
    tarvtest::LoopDevice disk(kDiskSectors * 512, "/dev/sda");
    const std::vector<sfdisktest::Partition> full = {
        {1, 256, 4980480, 0x83}, {2, 4980736, 4194304, 0x82}, {3, 9437184, 1000, 0x83}};
    struct Case {
        int mode;
        std::vector<Argv> want;
        std::vector<int> left;
    } cases[] = {
        {2, {{"--fast-delete", "3:128", "/dev/sda"}, {"-M1", "/dev/sda"}}, {1, 2}},
        {1, {{"--fast-delete", "1:2", "/dev/sda"}, {"-M1", "/dev/sda"}}, {3}},
        {3, {{"--fast-delete", "-1", "/dev/sda"}, {"-M1", "/dev/sda"}}, {}},
        {9, {{"-M1", "/dev/sda"}}, {1, 2, 3}},
    };
    // Mode 2 deletes from number 3 up, mode 1 deletes 1 and 2, and mode 3 deletes all. An unknown
    // mode such as 9 deletes nothing, yet still writes the signature and returns 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case starts again from the full table, because the deletions of the one before
        // persist.
        sfdisktest::Table("sda", full);
        sfdisk_ = sfdisktest::Install();
        EXPECT_EQ(TARVPartitionClean("/dev/sda", c.mode), 0);
        EXPECT_EQ(Changes(sfdisk_), c.want);
        std::vector<int> left;
        for (const sfdisktest::Partition &p : sfdisktest::Entries("sda"))
            left.push_back(p.number);
        EXPECT_EQ(left, c.left);
    }
    // Read back through the layout query: partition 1 is still there after mode 2.
    sfdisktest::Table("sda", full);
    ASSERT_EQ(TARVPartitionClean("/dev/sda", 2), 0);
    unsigned long long start = 0;
    EXPECT_EQ(RCPartitionConfigs(1, "/dev/sda", &start, nullptr), 4980480);
    EXPECT_EQ(start, 256u);
    EXPECT_EQ(RCPartitionConfigs(3, "/dev/sda", &start, nullptr), -1);
    EXPECT_EQ(TARVPartitionClean(nullptr, 2), -1);
}

TEST_F(PartitionCommands, ExecCreatesAndDeletesOnePartition)
{
    tarvtest::LoopDevice disk(kDiskSectors * 512, "/dev/sda");
    sfdisk_ = sfdisktest::Install("[ \"$1\" = -l ] || echo \"sfdisk $1\"");
    // The fields are number, type, gap before the partition and size. A size of 0 asks for the
    // rest and reaches sfdisk as -1.
    PARTITION_EXEC_SPEC one{1, 0x83, 256, 0};
    EXPECT_EQ(TARVPartitionExec(1, "/dev/sda", &one), 0);
    EXPECT_EQ(Changes(sfdisk_), (std::vector<Argv>{{"-M1", "/dev/sda"},
                                                   {"-N1", "-uS", "-q", "-f", "-j256", "-z-1", "-t83", "-F", "/dev/sda"}}));
    EXPECT_EQ(tarvtest::ReadFile("/tmp/partition.sda"), "sfdisk -N1\n");
    EXPECT_EQ(RCPartitionConfigs(1, "/dev/sda", nullptr, nullptr), static_cast<long long>(kDiskSectors - 256));

    sfdisk_ = sfdisktest::Install("[ \"$1\" = -l ] || echo \"sfdisk $1\"");
    PARTITION_EXEC_SPEC three{3, 0xfd, 0, 0};
    EXPECT_EQ(TARVPartitionExec(2, "/dev/sda", &three), 0);
    // Action 2 deletes by setting type and size to 0, so the 0xfd of the spec is not passed on.
    // Its output goes to a file of its own, apart from that of action 1.
    EXPECT_EQ(Changes(sfdisk_),
              (std::vector<Argv>{{"-N3", "-q", "-f", "--no-reread", "-o0", "-z0", "-t0", "-F", "-D", "/dev/sda"}}));
    EXPECT_EQ(tarvtest::ReadFile("/tmp/partition_create.sda"), "sfdisk -N3\n");

    sfdisk_ = sfdisktest::Install("exit 2");
    PARTITION_EXEC_SPEC two{2, 0x82, 0, 4194304};
    EXPECT_EQ(TARVPartitionExec(1, "/dev/sda", &two), -1);
    EXPECT_EQ(TARVPartitionExec(1, "/dev/sda", nullptr), -1);
    sfdisk_ = sfdisktest::Install();
    // An action other than 1 or 2 does nothing and still counts as success.
    EXPECT_EQ(TARVPartitionExec(7, "/dev/sda", &two), 0);
    EXPECT_TRUE(sfdisk_.Calls().empty());
}

TEST_F(PartitionCommands, ExecOutputNeverFollowsAPlantedLink)
{
    // A link, a FIFO, a file or a directory another user put at the output's name first:
    // sfdisk's output never reaches the link's target, that user's file or directory, and
    // nothing waits on the FIFO or stops at the directory.
    tarvtest::LoopDevice disk(kDiskSectors * 512, "/dev/sda");
    for (const tarvtest::PlantCase &c : tarvtest::AllPlants()) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, including anything moved aside, so the counts below
        // belong to this case alone.
        tarvtest::RemoveAll("/tmp/partition.sda");
        for (const std::string &aside : tarvtest::MovedAside("/tmp/partition.sda"))
            tarvtest::RemoveAll(aside);
        ASSERT_TRUE(tarvtest::PlantAt("/tmp/partition.sda", c.plant, "the stranger's\n"));
        // Opened before the command runs, the descriptor still reaches the stranger's file after
        // the name has been given to a new one. The 15 bytes read from it later show that its text
        // was not overwritten.
        tarv::UniqueFd kept(c.plant == tarvtest::Plant::kStrangersFile ? open("/tmp/partition.sda", O_RDONLY) : -1);
        sfdisk_ = sfdisktest::Install("echo written");
        PARTITION_EXEC_SPEC two{2, 0x82, 0, 4194304};
        EXPECT_EQ(TARVPartitionExec(1, "/dev/sda", &two), 0);
        EXPECT_EQ(tarvtest::ReadFile(tarvtest::kVictim), tarvtest::kVictimText);
        struct stat st {};
        // lstat does not follow links, so a link left in place would be seen as a link and fail
        // the regular-file check.
        ASSERT_EQ(lstat("/tmp/partition.sda", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(tarvtest::ReadFile("/tmp/partition.sda"), "written\n");
        if (kept) {
            char buf[64] = {};
            EXPECT_EQ(read(kept.get(), buf, sizeof buf - 1), 15);
            EXPECT_STREQ(buf, "the stranger's\n");
        }
        const std::vector<std::string> aside = tarvtest::MovedAside("/tmp/partition.sda");
        // Only a directory is moved aside and kept.
        EXPECT_EQ(aside.size(), c.plant == tarvtest::Plant::kDirectory ? 1u : 0u);
        for (const std::string &moved : aside)
            EXPECT_TRUE(std::filesystem::is_empty(moved));
    }
}

TEST_F(PartitionCommands, ExecOutputOfADiskBelowAFolderStaysInTmp)
{
    // "/tmp/partition.md/x" would lie in a folder anyone could make first: the output of
    // "/dev/md/x" is "/tmp/partition.md_x", whatever stands at "/tmp/partition.md".
    ASSERT_TRUE(tarvtest::PlantAt("/tmp/partition.md", tarvtest::Plant::kDirectory));
    ASSERT_TRUE(tarvtest::PlantAt("/tmp/partition_create.mapper", tarvtest::Plant::kDirectory));
    sfdisk_ = sfdisktest::Install("echo written");
    for (const char *folder : {"/tmp/sfdisk.tables/md", "/tmp/sfdisk.tables/mapper"})
        tarvtest::MakeDirs(folder);  // the stand-in's own tables of the two disks
    PARTITION_EXEC_SPEC two{2, 0x82, 0, 4194304};
    EXPECT_EQ(TARVPartitionExec(1, "/dev/md/x", &two), 0);
    EXPECT_EQ(TARVPartitionExec(2, "/dev/mapper/cache", &two), 0);
    EXPECT_EQ(tarvtest::ReadFile("/tmp/partition.md_x"), "written\n");
    EXPECT_EQ(tarvtest::ReadFile("/tmp/partition_create.mapper_cache"), "written\n");
    EXPECT_TRUE(std::filesystem::is_empty("/tmp/partition.md"));
    EXPECT_TRUE(std::filesystem::is_empty("/tmp/partition_create.mapper"));
    // Only the name of the output file is flattened; sfdisk still gets the disk's full path.
    EXPECT_EQ(Changes(sfdisk_).back().back(), "/dev/mapper/cache");
}

TEST_F(PartitionCommands, TableAddAndSuperblockZero)
{
    // The exit status of sfdisk is expected to turn up as err=5 in the log, while the caller sees
    // just -1.
    sfdisk_ = sfdisktest::Install("exit 5");
    EXPECT_EQ(TARVPartitionTableAdd("/dev/sdb"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to add ms-dos signature to /dev/sdb, err=5"));
    EXPECT_EQ(TARVPartitionTableAdd(nullptr), -1);

    tarvtest::StandIn mdadm = mdadmtest::Install();
    mdadm.Script("exit 0");
    EXPECT_EQ(PartitionMdSuperblockZero("/dev/sdb", 3), 0);
    // The partition number is appended to the disk name, so disk and number 3 become /dev/sdb3.
    // Number 0 is refused, and a failing mdadm gives -1.
    EXPECT_EQ(mdadm.CommandLines(), (std::vector<std::string>{"--zero-superblock /dev/sdb3"}));
    mdadm.Script("exit 1");
    EXPECT_EQ(PartitionMdSuperblockZero("/dev/sdb", 3), -1);
    EXPECT_EQ(PartitionMdSuperblockZero("/dev/sdb", 0), -1);
}

}  // namespace
