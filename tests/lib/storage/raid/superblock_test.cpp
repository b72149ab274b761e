#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "../partition/sfdisk_standin.h"
#include "mdadm_standin.h"
#include "md_fake.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/raid.h"
#include "tarv_test.h"

namespace {

using mdadmtest::Examine;
using mdadmtest::Listing090;
using mdadmtest::Listing12;

class RaidSuperblock : public ::testing::Test {
protected:
    void SetUp() override
    {
        mdadm = mdadmtest::Install();
        tarvtest::SyslogClear();
    }
    tarvtest::StandIn mdadm{""};
};

TEST_F(RaidSuperblock, ReadsTheNewerFormat)
{
    Examine("/dev/sdb3", Listing12("/dev/sdb3", 2, "raid6", 4, "Active device 3"));
    RAID_SUPERBLOCK sb{};
    ASSERT_EQ(TARVRaidSuperblockGet("/dev/sdb3", &sb), 1);
    EXPECT_EQ(sb.verMajor, 1);
    EXPECT_EQ(sb.verMinor, 2);
    // "Device UUID" follows "Array UUID" and must not replace it.
    EXPECT_STREQ(sb.szUUID, "1b7a3e0c:5d2f9a41:8c6e2b17:f04d93a5");
    EXPECT_STREQ(sb.szArrayDev, "/dev/md2");
    EXPECT_EQ(sb.level, RAID_LEVEL_RAID6);
    EXPECT_EQ(sb.raidDevices, 4);
    EXPECT_EQ(sb.role, 3);
    EXPECT_EQ(sb.events, 1187);
    // One run of the tool must supply all the fields; a second call for the same device would show
    // up here.
    EXPECT_EQ(mdadm.CommandLines(), (std::vector<std::string>{"-E /dev/sdb3"}));
}

TEST_F(RaidSuperblock, DeviceRolesAndLevels)
{
    struct Case {
        // slot and bit are compared only when result is 1, so the zeros in the failing row mean
        // nothing. A spare is read successfully but holds no slot, which is given as -1.
        const char *role, *level;
        int result, slot;
        RAID_LEVEL bit;
    } cases[] = {
        {"Active device 0", "raid1", 1, 0, RAID_LEVEL_RAID1},
        {"Active device 11", "raid10", 1, 11, RAID_LEVEL_RAID10},
        {"spare", "raid5", 1, -1, RAID_LEVEL_RAID5},
        {"Active device 2", "linear", 1, 2, RAID_LEVEL_LINEAR},
        {"Active device 1", "raid0", 1, 1, RAID_LEVEL_RAID0},
        {"Active device 1", "raid4", 1, 1, RAID_LEVEL_RAID5},  // its own default
        {"Replacement device 1", "raid5", -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role);
        // Every round stores a new listing for the same device, so a row sees only its own role
        // and level.
        Examine("/dev/sdc3", Listing12("/dev/sdc3", 3, c.level, 4, c.role));
        RAID_SUPERBLOCK sb{};
        EXPECT_EQ(TARVRaidSuperblockGet("/dev/sdc3", &sb), c.result);
        if (c.result == 1) {
            EXPECT_EQ(sb.role, c.slot);
            EXPECT_EQ(sb.level, c.bit);
        }
    }
    EXPECT_TRUE(tarvtest::SyslogContains("bad device order format: 'Replacement device 1'."));
}

TEST_F(RaidSuperblock, ReadsTheOlderFormat)
{
    Examine("/dev/sdc1", Listing090("/dev/sdc1", 0, 2));
    RAID_SUPERBLOCK sb{};
    ASSERT_EQ(TARVRaidSuperblockGet("/dev/sdc1", &sb), 1);
    EXPECT_EQ(sb.verMajor, 0);
    // The older format carries its version as major 0, minor 90, and the role comes from the slot
    // passed to Listing090, here 2.
    EXPECT_EQ(sb.verMinor, 90);
    EXPECT_STREQ(sb.szUUID, "3aaa0122:29827cfa:5331ad66:ca767371");
    EXPECT_STREQ(sb.szArrayDev, "/dev/md0");
    EXPECT_EQ(sb.level, RAID_LEVEL_RAID1);
    EXPECT_EQ(sb.raidDevices, 4);
    EXPECT_EQ(sb.role, 2);
    EXPECT_EQ(sb.events, 402);
}

TEST_F(RaidSuperblock, BadVersionAndNoOutput)
{
    // A version needs a dot between major and minor; "12" has none, so the whole read fails
    // instead of guessing at the parts.
    Examine("/dev/sdd3", "/dev/sdd3:\n          Magic : a92b4efc\n        Version : 12\n");
    RAID_SUPERBLOCK sb{};
    EXPECT_EQ(TARVRaidSuperblockGet("/dev/sdd3", &sb), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("bad version format: '12'."));
    // Callers must keep 0 and -1 apart: 0 means the device simply carries no superblock, -1 means
    // the arguments or the output were bad.
    EXPECT_EQ(TARVRaidSuperblockGet("/dev/sde3", &sb), 0);  // no superblock: nothing printed
    EXPECT_EQ(TARVRaidSuperblockGet(nullptr, &sb), -1);
    EXPECT_EQ(TARVRaidSuperblockGet("/dev/sde3", nullptr), -1);
}

// The device name reaches the tool as one argument, whatever it holds.
TEST_F(RaidSuperblock, DeviceIsOneArgument)
{
    RAID_SUPERBLOCK sb{};
    // No listing is stored under this name, so the answer is 0. The recorded argv shows the
    // semicolon, quotes and spaces arriving unsplit, and the missing file shows that no shell ran
    // the text.
    EXPECT_EQ(TARVRaidSuperblockGet("/dev/sdb3; touch /tmp/owned '$(id)'", &sb), 0);
    auto calls = mdadm.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/sbin/mdadm", "-E", "/dev/sdb3; touch /tmp/owned '$(id)'"}));
    EXPECT_FALSE(tarvtest::Exists("/tmp/owned"));
}

class RaidMembership : public RaidSuperblock {
protected:
    void SetUp() override
    {
        RaidSuperblock::SetUp();
        disktest::WriteDefaults();
        tarvtest::InstallStandIn("/bin/get_key_value", "yes\n");
        sfdisk = sfdisktest::Install();
        // The fake arrays live outside the fixture and would carry over from an earlier test if
        // not cleared.
        mdfake::Arrays().clear();
        mdfake::SysBlock();
    }
    void TearDown() override { TARVPlatformSet(nullptr); }
    tarvtest::StandIn sfdisk{""};
};

TEST_F(RaidMembership, UUIDOfAnArray)
{
    char uuid[64] = "";
    // The result has three outcomes, met in turn below: 0 for a stopped array, -1 when no UUID can
    // be obtained from a member, and 1 once a member's superblock is readable.
    mdfake::AddArray("/dev/md9", mdfake::Info(5, 3)).state = mdfake::State::kStopped;
    EXPECT_EQ(TARVRaidUUIDGet("/dev/md9", uuid, sizeof(uuid)), 0);

    mdfake::AddArray("/dev/md4", mdfake::Info(1, 2));  // no member directories
    EXPECT_EQ(TARVRaidUUIDGet("/dev/md4", uuid, sizeof(uuid)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_MEMBER);

    mdfake::Member("md3", "sdc3", "in_sync", "0");
    mdfake::AddArray("/dev/md3", mdfake::Info(1, 1));
    EXPECT_EQ(TARVRaidUUIDGet("/dev/md3", uuid, sizeof(uuid)), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Disk [/dev/sdc3] in RAID [/dev/md3] has no RAID superblock, ret=0"));

    Examine("/dev/sdc3", Listing12("/dev/sdc3", 3, "raid1", 1, "Active device 0"));
    ASSERT_EQ(TARVRaidUUIDGet("/dev/md3", uuid, sizeof(uuid)), 1);
    EXPECT_STREQ(uuid, "1b7a3e0c:5d2f9a41:8c6e2b17:f04d93a5");
    // The UUID is four groups of 8 digits with 3 colons, 35 characters, so it needs 36 bytes with
    // the terminator. A buffer of 35 is refused rather than filled with a shortened UUID.
    EXPECT_EQ(TARVRaidUUIDGet("/dev/md3", uuid, 35), -1);  // no room for it whole
    EXPECT_EQ(TARVRaidUUIDGet("/dev/md3", uuid, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(RaidMembership, DiskBelongsToAnArrayByUUID)
{
    mdfake::Member("md2", "sda3", "in_sync", "0");
    mdfake::AddArray("/dev/md2", mdfake::Info(1, 2));
    Examine("/dev/sda3", Listing12("/dev/sda3", 2, "raid1", 2, "Active device 0"));
    Examine("/dev/sdb3", Listing12("/dev/sdb3", 2, "raid1", 2, "Active device 1"));
    Examine("/dev/sdb5", Listing12("/dev/sdb5", 2, "raid1", 2, "Active device 1"));
    // Same array name and level as the others; only the first group of the UUID differs, so a
    // match by name would wrongly accept this disk.
    Examine("/dev/sdc3", Listing12("/dev/sdc3", 2, "raid1", 2, "Active device 1", "00000000:5d2f9a41:8c6e2b17:f04d93a5"));
    RAID_INFO *info = nullptr;
    ASSERT_EQ(TARVRaidInfoGet("/dev/md2", &info), 1);
    // Partition 0 means "use the number the array's members use": the member is sda3, so sdb3 is
    // examined. With 5 given, sdb5 is examined instead.
    EXPECT_EQ(TARVRaidIsDiskBelongTo(info, 0, "/dev/sdb"), 1);  // the member's own partition number, 3
    EXPECT_STREQ(info->szUUID, "1b7a3e0c:5d2f9a41:8c6e2b17:f04d93a5");
    EXPECT_EQ(TARVRaidIsDiskBelongTo(info, 5, "/dev/sdb"), 1);
    EXPECT_EQ(TARVRaidIsDiskBelongTo(info, 3, "/dev/sdc"), 0);  // another array's UUID
    EXPECT_EQ(TARVRaidIsDiskBelongTo(info, 3, "/dev/sdd"), 0);  // no superblock
    // A null record answers "does not belong" (0), not -1.
    EXPECT_EQ(TARVRaidIsDiskBelongTo(nullptr, 3, "/dev/sdb"), 0);
    TARVRaidInfoFree(info);
}

TEST_F(RaidMembership, DiskUsedByAnArray)
{
    // Partition 3 is preferred over 5 when both carry a superblock. The whole disk counts only if
    // it has no recognised layout, and then md101 is accepted while md100 is not.
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, int>> superblocks;  // device, md number
        bool layout;                                           // a recognised system layout
        int result, mdNo;
    } cases[] = {
        {"partition 3 in md2", {{"/dev/sda3", 2}, {"/dev/sda5", 3}}, true, 1, 2},
        {"only partition 5 in md3", {{"/dev/sda5", 3}}, true, 1, 3},
        {"whole disk in md101, no layout", {{"/dev/sda", 101}}, false, 1, 101},
        {"whole disk in md101 with a layout", {{"/dev/sda", 101}}, true, 0, -1},
        {"whole disk in md100", {{"/dev/sda", 100}}, false, 0, -1},
        {"nothing", {}, false, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the listings of the previous row; otherwise its partitions would still appear to
        // carry superblocks.
        tarvtest::RemoveAll(mdadmtest::kExamineDir);
        for (const auto &[dev, md] : c.superblocks)
            Examine(dev, Listing12(dev, md, "raid5", 3, "Active device 0"));
        if (c.layout)
            sfdisktest::SystemPartitions("sda", 63, 4980087, 4980150, 1044225, 0xfd, 0xfd);
        else
            sfdisktest::Table("sda", {});
        // Seeded with -1, which is also what the rows with result 0 expect to find afterwards.
        int mdNo = -1;
        EXPECT_EQ(TARVRaidDiskIsUsedByRaid("/dev/sda", &mdNo), c.result);
        EXPECT_EQ(mdNo, c.mdNo);
    }
    EXPECT_EQ(TARVRaidDiskIsUsedByRaid(nullptr, nullptr), -1);
}

}  // namespace
