#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "../raid/mdadm_standin.h"
#include "../raid/md_fake.h"
#include "sfdisk_standin.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/partition.h"
#include "tarv_test.h"

namespace {

using sfdisktest::SystemPartitions;

// Partitions 1 and 2 of the version-2 rows, with Linux or RAID types.
void Version2(const std::string &disk, unsigned type1 = 0xfd, unsigned type2 = 0xfd)
{
    // The second partition starts right where the first ends: 63 + 4980087 = 4980150.
    SystemPartitions(disk, 63, 4980087, 4980150, 1044225, type1, type2);
}

void Version7(const std::string &disk, unsigned type1 = 0xfd, unsigned type2 = 0xfd)
{
    // Also without a gap: 256 + 4980480 = 4980736.
    SystemPartitions(disk, 256, 4980480, 4980736, 4194304, type1, type2);
}

class PartitionLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        disktest::WriteDefaults();
        sfdisk = sfdisktest::Install();
        // Cleared last, so that the log checks of a test see only what its own calls wrote.
        tarvtest::SyslogClear();
    }
    tarvtest::StandIn sfdisk{""};
};

TEST_F(PartitionLayout, RecognisesTableRowsExactly)
{
    // The near misses differ from a good row in one value each, 4980086 for 4980087 or 4980151 for
    // 4980150, which shows that start and size are compared without any tolerance. The partition
    // type has to fit the kind asked for as well.
    struct Case {
        const char *name;
        std::vector<sfdisktest::Partition> parts;
        int kind, result, version;
    } cases[] = {
        {"version 2, Linux types", {{1, 63, 4980087, 0x83}, {2, 4980150, 1044225, 0x82}}, 0, 1, 2},
        {"version 2, RAID types", {{1, 63, 4980087, 0xfd}, {2, 4980150, 1044225, 0xfd}}, 1, 1, 2},
        {"RAID types asked as Linux", {{1, 63, 4980087, 0xfd}, {2, 4980150, 1044225, 0xfd}}, 0, 0, -1},
        {"version 7, RAID types", {{1, 256, 4980480, 0xfd}, {2, 4980736, 4194304, 0xfd}}, 1, 1, 7},
        {"version 1, RAID types", {{1, 63, 1574307, 0xfd}, {2, 1574370, 787185, 0xfd}}, 1, 1, 1},
        {"size one sector short", {{1, 63, 4980086, 0x83}, {2, 4980150, 1044225, 0x82}}, 0, 0, -1},
        {"start one sector off", {{1, 63, 4980087, 0x83}, {2, 4980151, 1044225, 0x82}}, 0, 0, -1},
        {"swap type off", {{1, 63, 4980087, 0x83}, {2, 4980150, 1044225, 0x83}}, 0, 0, -1},
        {"built-in row on a model without", {{1, 256, 2097152, 0x83}, {2, 2097408, 3145728, 0x82}}, 0, 0, -1},
        {"no partition 2", {{1, 63, 4980087, 0x83}}, 0, 0, -1},
        {"no partitions", {}, 0, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sfdisktest::Table("sdb", c.parts);
        // A refused layout must leave the output alone, so -1 is also the version expected of the
        // cases with result 0.
        int version = -1;
        EXPECT_EQ(TARVPartitionCheckLayout("/dev/sdb", c.kind, &version), c.result);
        EXPECT_EQ(version, c.version);
    }
    // Left behind by the loop's cases without a second partition; nothing clears the log between
    // cases.
    EXPECT_TRUE(tarvtest::SyslogContains("/dev/sdb: dont contain partition [2]"));
    Version2("sdb");
    // The name works without "/dev/" too, and a caller who needs no version may pass null.
    EXPECT_EQ(TARVPartitionCheckLayout("sdb", 1, nullptr), 1);
    // A null disk answers 0, like a layout that is not recognised, and not -1.
    EXPECT_EQ(TARVPartitionCheckLayout(nullptr, 1, nullptr), 0);
    // Partitions 1 and 2 only, asked of the tool one by one.
    EXPECT_EQ(sfdisk.CommandLines().back(), "-l -uS -N2 /dev/sdb");
}

TEST_F(PartitionLayout, FindsRowsByVersionAndKind)
{
    // Version 0 picks the row of version 7 for both kinds: row 5 for kind 0 and row 9 for kind 1.
    EXPECT_EQ(PartitionLayoutFind(0, 0), PartitionLayoutFind(7, 0));
    EXPECT_EQ(PartitionLayoutFind(0, 1), PartitionLayoutFind(7, 1));
    EXPECT_EQ(PartitionLayoutFind(2, 0), 1);
    EXPECT_EQ(PartitionLayoutFind(2, 1), 7);
    EXPECT_EQ(PartitionLayoutFind(7, 0), 5);
    EXPECT_EQ(PartitionLayoutFind(7, 1), 9);
    // Not every version has a row for both kinds, so callers have to handle -1.
    EXPECT_EQ(PartitionLayoutFind(4, 0), -1);
    EXPECT_EQ(PartitionLayoutFind(3, 1), -1);
}

TEST_F(PartitionLayout, BuiltInModelsKnowOnlyTheirRow)
{
    // The key is appended to the defaults, and from then on the ordinary rows are out of reach:
    // kind 0 finds row 10 and a request for version 2 finds nothing.
    disktest::WriteDefaults(std::string(disktest::kDefaults) + "support_buildin_storage=\"yes\"\n");
    EXPECT_EQ(PartitionLayoutFind(7, 1), -1);
    EXPECT_EQ(PartitionLayoutFind(0, 0), 10);
    EXPECT_EQ(PartitionLayoutFind(2, 0), -1);
    int version = -1;
    // The same two partitions are refused in RecognisesTableRowsExactly, where this key is not
    // set.
    SystemPartitions("sda", 256, 2097152, 2097408, 3145728, 0x83, 0x82);
    EXPECT_EQ(TARVPartitionCheckLayout("sda", 0, &version), 1);
    EXPECT_EQ(version, 7);
    // Tables that match on other models are refused here. version still holds 7 from sda, so only
    // the return value tells.
    Version2("sdb", 0x83, 0x82);
    EXPECT_EQ(TARVPartitionCheckLayout("sdb", 0, &version), 0);
    Version7("sdc", 0x83, 0x82);
    EXPECT_EQ(TARVPartitionCheckLayout("sdc", 0, &version), 0);
}

TEST_F(PartitionLayout, TableKindOfSectorZero)
{
    tarvtest::LoopDevice disk(1 << 20, "/dev/sda");
    // Each sector starts as zeros, so a case lists just the bytes that matter. A failing ASSERT
    // leaves only this lambda, not the test around it.
    auto writeSector = [&](const std::vector<std::pair<int, unsigned char>> &bytes) {
        unsigned char sector[512] = {};
        for (const auto &[at, value] : bytes)
            sector[at] = value;
        int fd = open("/dev/sda", O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, sector, sizeof(sector), 0), 512);
        fsync(fd);
        close(fd);
    };
    // Entries of an MS-DOS table are 16 bytes long from offset 446, with the type at byte 4: entry
    // 1 has it at 450, entry 3 at 446 + 2 * 16 + 4 = 482. Type 0xEE turns the answer into GPT, but
    // only when 0x55, 0xAA stand at 510 and 511 in that order.
    struct Case {
        const char *name;
        std::vector<std::pair<int, unsigned char>> bytes;
        int type;
    } cases[] = {
        {"zeros", {}, PARTITION_TABLE_NONE},
        {"signature", {{510, 0x55}, {511, 0xAA}, {450, 0x83}}, PARTITION_TABLE_MSDOS},
        {"protective third entry", {{510, 0x55}, {511, 0xAA}, {450, 0x83}, {482, 0xEE}}, PARTITION_TABLE_GPT},
        {"protective entry without signature", {{450, 0xEE}}, PARTITION_TABLE_NONE},
        {"signature reversed", {{510, 0xAA}, {511, 0x55}}, PARTITION_TABLE_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeSector(c.bytes);
        int type = -1;
        ASSERT_EQ(TARVPartitionTableTypeGet("/dev/sda", &type), 0);
        EXPECT_EQ(type, c.type);
    }
    int type = -1;
    // A device that cannot be read is an error, unlike a sector of zeros, which is a valid answer
    // of "no table".
    EXPECT_EQ(TARVPartitionTableTypeGet("/dev/sdq", &type), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("TARVReadOneSectorFromDev failed. szDevPath=[/dev/sdq], errno=[0x0900]"));
    EXPECT_EQ(TARVPartitionTableTypeGet(nullptr, &type), -1);
}

// The appliance's disks and their arrays: md0's members in sysfs, the internal bays in
// "/sys/block".
class SystemLayout : public PartitionLayout {
protected:
    void SetUp() override
    {
        // The base setup has to run here explicitly, since this override replaces it; without it
        // sfdisk would stay the empty placeholder.
        PartitionLayout::SetUp();
        mdadm = mdadmtest::Install();
        mdfake::SysBlock();
        for (const char *d : {"sda", "sdb", "sdc"})
            tarvtest::MakeDirs(std::string("/sys/block/") + d);
    }
    tarvtest::StandIn mdadm{""};
};

TEST_F(SystemLayout, RootArrayMemberDecides)
{
    // The tool says "yes" to whatever it is asked, which makes this a RAID model: only tables with
    // RAID types count.
    tarvtest::InstallStandIn("/bin/get_key_value", "yes\n");
    mdfake::Member("md0", "sdb1", "in_sync", "0");
    Version2("sdb");
    Version7("sda");  // not an md0 member: not asked
    int version = -1;
    ASSERT_EQ(TARVPartitionSystemLayoutGet(&version), 0);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(TARVPartitionSystemLayoutGet(nullptr), -1);
}

TEST_F(SystemLayout, NothingRecognisedMeansVersion7)
{
    tarvtest::InstallStandIn("/bin/get_key_value", "yes\n");
    Version2("sdc", 0x83, 0x82);  // Linux types on a RAID model: not recognised
    int version = -1;
    ASSERT_EQ(TARVPartitionSystemLayoutGet(&version), 0);  // no md0 member at all
    EXPECT_EQ(version, 7);
    mdfake::Member("md0", "sdc1", "in_sync", "0");  // a member without a known layout
    // Set back to -1 so that the second call has to write 7 itself.
    version = -1;
    ASSERT_EQ(TARVPartitionSystemLayoutGet(&version), 0);
    EXPECT_EQ(version, 7);
}

TEST_F(SystemLayout, InternalDisksOfOldExpansionArraysDoNotCount)
{
    tarvtest::InstallStandIn("/bin/get_key_value", "yes\n");
    // Differs from version 2 only in the size of partition 2, 4192965 sectors instead of 1044225.
    SystemPartitions("sda", 63, 4980087, 4980150, 4192965, 0xfd, 0xfd);  // version 6
    Version2("sdb");
    mdadmtest::Examine("/dev/sda3", mdadmtest::Listing12("/dev/sda3", 101, "raid5", 3, "Active device 0"));
    mdadmtest::Examine("/dev/sdb3", mdadmtest::Listing12("/dev/sdb3", 2, "raid5", 3, "Active device 1"));
    int version = -1;
    ASSERT_EQ(TARVPartitionSystemLayoutGet(&version), 0);
    // There is no md0 member, so the disks themselves are looked at. sda comes first and has a
    // known layout, yet it is passed over because of the superblock on its partition 3.
    EXPECT_EQ(version, 2);
}

TEST_F(SystemLayout, WithoutRaidSupportTheFirstRecognisedDiskDecides)
{
    tarvtest::InstallStandIn("/bin/get_key_value", "no\n");
    SystemPartitions("sda", 63, 4980087, 4980150, 4192965, 0x83, 0x82);  // version 6
    Version2("sdb", 0x83, 0x82);
    int version = -1;
    ASSERT_EQ(TARVPartitionSystemLayoutGet(&version), 0);
    EXPECT_EQ(version, 6);
    // Without RAID support sda's version 6 wins over sdb's version 2 by order alone, and no
    // superblock is read.
    EXPECT_TRUE(mdadm.Calls().empty());
}

TEST_F(SystemLayout, DisksOfAListShareOneVersion)
{
    tarvtest::InstallStandIn("/bin/get_key_value", "yes\n");
    Version7("sda");
    Version2("sdb");
    Version2("sdc");
    TLIBSZLIST *disks = TLIBCSzListAlloc(512);
    int version = -1;
    // The push takes the address of the pointer and may change it, so keep using disks itself and
    // not a copy made earlier.
    TLIBCSzListPush(&disks, "/dev/sdb");
    TLIBCSzListPush(&disks, "/dev/sdc");
    ASSERT_EQ(TARVPartitionLayoutGetByDisk(disks, &version), 0);
    EXPECT_EQ(version, 2);

    TLIBCSzListReset(disks);
    TLIBCSzListPush(&disks, "/dev/sda");
    TLIBCSzListPush(&disks, "/dev/sdb");
    // sda sets version 7 and sdb then disagrees. The log names the disk that broke the match and
    // the version seen before it.
    EXPECT_EQ(TARVPartitionLayoutGetByDisk(disks, &version), -1);
    EXPECT_TRUE(tarvtest::SyslogContains(
        "Partition layout is not the same of disk '/dev/sdb' (layout version: 2), last version layout is '7'"));

    sfdisktest::Table("sdd", {});
    TLIBCSzListPush(&disks, "/dev/sdd");
    EXPECT_EQ(TARVPartitionLayoutGetByDisk(disks, &version), -1);
    // With sdd alone in the list no mismatch can be the cause, so the failure is that of an
    // unknown layout.
    TLIBCSzListReset(disks);
    TLIBCSzListPush(&disks, "/dev/sdd");
    EXPECT_EQ(TARVPartitionLayoutGetByDisk(disks, &version), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Partition layout is not recognized on disk '/dev/sdd'"));

    TLIBCSzListReset(disks);
    // Clears the error first, so that the code checked below comes from the call with the empty
    // list.
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVPartitionLayoutGetByDisk(disks, &version), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(tarvtest::SyslogContains("BAD PARAMETERS"));
    TLIBCSzListFree(disks);
}

}  // namespace
