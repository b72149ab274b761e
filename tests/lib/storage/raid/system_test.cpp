/*
 * Checks the state of each disk within the two system arrays, md0 for root and md1 for swap. The
 * fixture lays out fake members so that every disk is a different case; a test then loads both
 * arrays with TARVRaidSystemGet and queries disks against that snapshot. The pair is loaded as a
 * unit: if either array can't be read, the caller gets neither.
 */
#include <gtest/gtest.h>

#include <string>

#include "../disk/disk_fixture.h"
#include "md_fake.h"
#include "tarv/conf.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/raid.h"
#include "tarv_test.h"

namespace {

class RaidSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        disktest::WriteDefaults();
        eboxtest::MountScsiHostTree();
        tarvtest::WriteFile(TLIB_INFO_CONF, "hostname=\"nas\"\n");
        mdfake::Arrays().clear();
        // md0 over partition 1 of sda, sdb, sdc (failed), sde and sdf; md1 over partition
        // 2 of sdb and sdf.
        mdfake::Member("md0", "sda1", "in_sync", "0");
        mdfake::Member("md0", "sdb1", "in_sync", "1");
        // The only faulty member. It has no partition in md1 and is not assigned to swap, so any
        // complaint about sdc comes from its root state alone.
        mdfake::Member("md0", "sdc1", "faulty", "2");
        mdfake::Member("md0", "sde1", "in_sync", "3");
        mdfake::Member("md0", "sdf1", "in_sync", "4");
        mdfake::Member("md1", "sdb2", "in_sync", "0");
        mdfake::Member("md1", "sdf2", "in_sync", "1");
        mdfake::AddArray("/dev/md0", mdfake::Info(1, 4, 0, 2490176));
        mdfake::AddArray("/dev/md1", mdfake::Info(1, 4, 0, 2097088));
        tarvtest::SyslogClear();
    }
    void TearDown() override { TARVPlatformSet(nullptr); }
};

TEST_F(RaidSystem, DiskStatesInTheSystemArrays)
{
    // sdb and sde are assigned to swap, sde's partition is missing from md1; sdf is not
    // assigned and still in md1.
    ASSERT_EQ(TARVDiskAssignToSwap("/dev/sdb", DISK_SWAP_ADD), 0);
    ASSERT_EQ(TARVDiskAssignToSwap("/dev/sde", DISK_SWAP_ADD), 0);
    RAID_SYSTEM_INFO sys{};
    ASSERT_EQ(TARVRaidSystemGet(&sys), 0);
    ASSERT_NE(sys.pRoot, nullptr);
    ASSERT_NE(sys.pSwap, nullptr);
    EXPECT_STREQ(sys.pRoot->szPath, "/dev/md0");
    EXPECT_STREQ(sys.pSwap->szPath, "/dev/md1");

    // A disk is good when its root member is normal and its presence in md1 agrees with its swap
    // assignment. So sda, unassigned and absent, is good, while sde (assigned, absent) and sdf
    // (unassigned, present) need fixing. "/dev/sdb3" is in neither array but is answered for disk
    // sdb.
    struct Case {
        const char *disk;
        int result, state, rootState, swapState;
    } cases[] = {
        {"/dev/sda", 1, RAID_SYSTEM_DISK_GOOD, RAID_DISK_NORMAL, RAID_DISK_NOT_MEMBER},
        {"/dev/sdb3", 1, RAID_SYSTEM_DISK_GOOD, RAID_DISK_NORMAL, RAID_DISK_NORMAL},
        {"/dev/sde", 1, RAID_SYSTEM_DISK_NEED_FIX, RAID_DISK_NORMAL, RAID_DISK_NOT_MEMBER},
        {"/dev/sdf", 1, RAID_SYSTEM_DISK_NEED_FIX, RAID_DISK_NORMAL, RAID_DISK_NORMAL},
        {"/dev/sdc", 1, RAID_SYSTEM_DISK_NEED_FIX, RAID_DISK_FAILED, RAID_DISK_NOT_MEMBER},
        {"/dev/sdd", 0, RAID_SYSTEM_DISK_NOT_MEMBER, RAID_DISK_NOT_MEMBER, RAID_DISK_NOT_MEMBER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disk);
        int state = -1, root = -1, swap = -1;
        // The result says whether the disk is a member at all, not whether it is healthy: the
        // failed sdc also gives 1.
        EXPECT_EQ(TARVRaidSystemDiskStatusGet(&sys, c.disk, &state), c.result);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(TARVRaidSystemDiskStatusDetailGet(&sys, c.disk, &root, &swap), c.result);
        EXPECT_EQ(root, c.rootState);
        EXPECT_EQ(swap, c.swapState);
    }
    // Asked without a place for the state, the answer still comes.
    EXPECT_EQ(TARVRaidSystemDiskStatusGet(&sys, "/dev/sda", nullptr), 1);
    int state = -1;
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVRaidSystemDiskStatusGet(&sys, nullptr, &state), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    // Freeing clears both pointers, so a later query is refused with -1 instead of reading
    // released arrays.
    TARVRaidSystemFree(&sys);
    EXPECT_EQ(sys.pRoot, nullptr);
    EXPECT_EQ(sys.pSwap, nullptr);
    EXPECT_EQ(TARVRaidSystemDiskStatusGet(&sys, "/dev/sda", &state), -1);
}

TEST_F(RaidSystem, UnreadableSwapArrayFailsWithNothingLeft)
{
    // The root array is still readable here, yet pRoot must come back null: after a failure the
    // caller has nothing to release.
    mdfake::Arrays()["/dev/md1"].state = mdfake::State::kAbsent;
    RAID_SYSTEM_INFO sys{};
    EXPECT_EQ(TARVRaidSystemGet(&sys), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FAIL);
    EXPECT_EQ(sys.pRoot, nullptr);
    EXPECT_EQ(sys.pSwap, nullptr);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get information of /dev/md1, errno=0x900."));

    // md1 is still absent, so both arrays are unreadable now, and the log must name md0 with its
    // own error code.
    mdfake::Arrays()["/dev/md0"].state = mdfake::State::kStopped;
    EXPECT_EQ(TARVRaidSystemGet(&sys), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get information of /dev/md0, errno=0x600."));
    EXPECT_EQ(TARVRaidSystemGet(nullptr), -1);
}

}  // namespace
