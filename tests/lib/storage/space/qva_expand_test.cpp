/*
 * Runs TARVSpaceQVAExpand on a small appliance and checks the commands it issues, the arrays and
 * LVM layout it leaves and the space map it writes. A test declares the present arrays with Md(),
 * those the run will create with Created(), the space over them and the new slices, then builds
 * the task from the added disks. The run has two passes, seen in the trace: event 4 closes the
 * first and event 5 the second. Failures are arranged by writing a control file before the run.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstring>
#include <string>
#include <vector>

#include "expand_fixture.h"
#include "tarv/lvm.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using expandtest::ExpandAppliance;
using expandtest::MdFile;
using expandtest::Uuid;
using Strings = std::vector<std::string>;

const Strings kSteps = {"mdadm", "event", "wait", "vgchange"};

class QVAExpand : public ExpandAppliance {
protected:
    // Where each logical volume of vg1 lies, as the real LVM reports it.
    // Its segments' devices, joined by ",".
    static std::string LvDevices(const std::string &lv)
    {
        // lvs prints one indented line for each segment. Spaces are dropped and line breaks become
        // commas, so segments on md2 and md3 read "/dev/md2(0),/dev/md3(0)", where the number is
        // the first extent used on the device.
        std::string out;
        for (char c : lvmtest::LvmArrays::Report({"/sbin/lvs", "--noheadings", "-o", "devices", "vg1/" + lv}))
            if (c == '\n')
                out += ',';
            else if (c != ' ')
                out += c;
        return out;
    }

    // The comma ties a device to its group, so one search for "/dev/md3,vg1" tells whether md3
    // belongs to vg1.
    static std::string Pvs()
    {
        return lvmtest::LvmArrays::Report({"/sbin/pvs", "--noheadings", "-o", "pv_name,vg_name", "--separator", ","});
    }

    // The superblocks cleared on removal are found through the kernel's partition list.
    static void ProcPartitions(const Strings &names)
    {
        std::string text = "major minor  #blocks  name\n\n";
        for (const auto &n : names)
            text += "   8       54       1024 " + n + "\n";
        tarvtest::WriteFile("/tmp/partitions.fixture", text);
        // Takes off the mount of an earlier call. The result is ignored, because the first time
        // there may be none.
        umount2("/proc/partitions", MNT_DETACH);
        // The kernel's file cannot be written, so the fixture is bound over it.
        ASSERT_EQ(mount("/tmp/partitions.fixture", "/proc/partitions", nullptr, MS_BIND, nullptr), 0);
    }
};

TEST_F(QVAExpand, AOneDiskMirrorGetsItsSecondMember)
{
    Md(2, "raid1", {"sdb5"});
    Space({2});
    Slice(5, {"sdc"});
    const SPACE_TASK task = Task({"sdc"});

    ASSERT_EQ(TARVSpaceQVAExpand(&task, plan_), 0);
    const Strings steps = TraceOf(kSteps);
    // The member and its slot, the first pass's event, the rebuild, then the empty second pass.
    ASSERT_GE(steps.size(), 5u);
    EXPECT_EQ(Strings(steps.begin(), steps.begin() + 3),
              (Strings{"mdadm /dev/md2 -a /dev/sdc5", "mdadm --grow /dev/md2 -n 2", "event 4 /dev/md2"}));
    EXPECT_EQ(steps[3], "wait");
    // No array is named, since the second pass had nothing to do.
    EXPECT_EQ(steps.back(), "event 5");
    EXPECT_EQ(MdFile("md2", "raid_disks"), "2");
    EXPECT_EQ(MapRaids(), Strings{"/dev/md2"});
    EXPECT_EQ(BlockUuids("/dev/sdc"), Strings{Uuid(2)});
    // The map is written once for the whole run, not once for each pass.
    EXPECT_EQ(Count("[Info] Success Dump map file"), 1);
}

TEST_F(QVAExpand, AMirrorMigratesAndADegradedRaid5IsRepairedThenBothGrow)
{
    // The member the migration keeps holds the good copy: the first in-sync one.
    const struct {
        const char *name;
        // A leading "!" marks a failed member.
        Strings md2;
        // The halves of a healthy mirror are equal, so --assume-clean can skip the resync. With
        // sdb5 failed the flag must be absent, and sdc5 is named first.
        const char *create;  // the mirror's re-creation
    } cases[] = {
        {"healthy mirror", {"sdb5", "sdc5"},
         "mdadm -C /dev/md2 -e 1.2 -amd --assume-clean -R -l1 -n2 -x0 -z 1024 /dev/sdb5 /dev/sdc5"},
        {"mirror whose first member failed", {"!sdb5", "sdc5"},
         "mdadm -C /dev/md2 -e 1.2 -amd -R -l1 -n2 -x0 -z 1024 /dev/sdc5 /dev/sdb5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest prepares the fixture once for the whole test, so each row takes it down and
        // sets it up again by hand.
        TearDown();
        SetUp();
        Md(2, "raid1", c.md2);
        // Three slots with two members: the array is degraded. The first pass fills the gap with
        // sdd6, and sde6 is left over to grow it from 3 to 4 in the second.
        Md(3, "raid5", {"sdb6", "sdc6"}, 3);
        Space({2, 3});
        Slice(5, {"sdd", "sde"});
        Slice(6, {"sdd", "sde"});
        const SPACE_TASK task = Task({"sdd", "sde"});

        ASSERT_EQ(TARVSpaceQVAExpand(&task, plan_), 0);
        Strings steps;
        // The backup file's path is cut off and replaced by a marker, so the comparison covers the
        // use of the option but not the name chosen.
        for (const auto &s : TraceOf({"mdadm", "event 4", "event 5 /dev/md3"}))
            if (s.find("--backup-file") == std::string::npos)
                steps.push_back(s);
            else
                steps.push_back(s.substr(0, s.find(" --backup-file")) + " (backup)");
        // The first pass rebuilds md2 as a mirror under the same path and repairs md3; nothing
        // grows before event 4. The second pass takes md3 first and then md2, and event 5 names
        // them in that order.
        EXPECT_EQ(steps, (Strings{"mdadm -S /dev/md2", c.create, "mdadm /dev/md3 -a /dev/sdd6", "event 4 /dev/md2 /dev/md3",
                                  "mdadm /dev/md3 -a /dev/sde6", "mdadm --grow /dev/md3 -n 4 (backup)",
                                  "mdadm /dev/md2 -a /dev/sdd5", "mdadm /dev/md2 -a /dev/sde5",
                                  "mdadm --grow /dev/md2 -n 4 (backup)", "event 5 /dev/md3 /dev/md2"}));
        EXPECT_EQ(MdFile("md2", "level"), "raid5");
        EXPECT_EQ(MdFile("md2", "raid_disks"), "4");
        // Creating md2 again gave it a new UUID, Uuid(2, 1). The blocks on the old disks have to
        // follow it, not only those on the added ones.
        for (const char *disk : {"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde"})
            EXPECT_EQ(BlockUuids(disk), (Strings{Uuid(2, 1), Uuid(3)})) << disk;
    }
}

TEST_F(QVAExpand, ANewSliceBecomesANewArrayOfTheGroup)
{
    for (bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "storage pool" : "volume");
        TearDown();
        SetUp();
        Md(2, "raid1", {"sdb5", "sdc5"});
        // md3 does not exist yet: this declares what the mdadm -C of the run will bring up.
        Created(3, {"sdd6", "sde6"}, "raid1", 0);
        Space({2}, pool);
        Slice(6, {"sdd", "sde"});
        const SPACE_TASK task = Task({"sdd", "sde"});

        ASSERT_EQ(TARVSpaceQVAExpand(&task, plan_), 0);
        EXPECT_EQ(TraceOf({"mdadm", "event"}),
                  (Strings{"event 4", "mdadm -C /dev/md3 -e 1.2 -amd -R -l1 -n2 -x0 /dev/sdd6 /dev/sde6",
                           "event 5 /dev/md3"}));
        // Remapping was on through the new array's final wait and is off again.
        ASSERT_FALSE(expandtest::RemapSeen()["md3"].empty());
        EXPECT_EQ(expandtest::RemapSeen()["md3"].back(), "1");
        EXPECT_EQ(MdFile("md3", "auto_remap"), "0");
        EXPECT_EQ(Count("open bad sector of RAID: /dev/md3"), 1);
        EXPECT_EQ(Count("close bad sector of RAID: /dev/md3"), 1);
        EXPECT_NE(Pvs().find("/dev/md3,vg1"), std::string::npos) << Pvs();
        // A volume's "lv" grows over the new array; a pool keeps the room in its group.
        if (pool)
            EXPECT_EQ(LvDevices("volume_1"), "/dev/md2(0)");
        else
            EXPECT_EQ(LvDevices("lv"), "/dev/md2(0),/dev/md3(0)");
        EXPECT_EQ(tarvtest::Exists("/var/log/lv_log_expand"), !pool);
        // sdb and sdc have no part in md3 and still list it, as each disk's block names all arrays
        // of the space.
        for (const char *disk : {"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde"})
            EXPECT_EQ(BlockUuids(disk), (Strings{Uuid(2), Uuid(3)})) << disk;
        EXPECT_EQ(MapRaids(), (Strings{"/dev/md2", "/dev/md3"}));
    }
}

TEST_F(QVAExpand, EachNewArrayIsRemappedAndWaitedForUnderItsOwnPath)
{
    Md(2, "raid1", {"sdb5", "sdc5"});
    Md(3, "raid1", {"sdb6", "sdc6"});
    Created(4, {"sdd7", "sde7"}, "raid1", 0);
    Created(5, {"sdd8", "sde8"}, "raid1", 0);
    Space({2, 3});
    Slice(7, {"sdd", "sde"});
    Slice(8, {"sdd", "sde"});
    const SPACE_TASK task = Task({"sdd", "sde"});

    ASSERT_EQ(TARVSpaceQVAExpand(&task, plan_), 0);
    // Both arrays are created before the second pass is reported, and a single event names the
    // two.
    EXPECT_EQ(TraceOf({"mdadm -C", "event 5"}),
              (Strings{"mdadm -C /dev/md4 -e 1.2 -amd -R -l1 -n2 -x0 /dev/sdd7 /dev/sde7",
                       "mdadm -C /dev/md5 -e 1.2 -amd -R -l1 -n2 -x0 /dev/sdd8 /dev/sde8", "event 5 /dev/md4 /dev/md5"}));
    // Checked for each array by name: a run that used the first path twice would leave md5 with no
    // recorded value, or with remapping still on.
    for (const std::string md : {"md4", "md5"}) {
        SCOPED_TRACE(md);
        ASSERT_FALSE(expandtest::RemapSeen()[md].empty());
        EXPECT_EQ(expandtest::RemapSeen()[md].back(), "1");
        EXPECT_EQ(MdFile(md, "auto_remap"), "0");
        EXPECT_EQ(MdFile(md, "sync_left"), "0");  // its resync was waited for to the end
        EXPECT_EQ(Count("open bad sector of RAID: /dev/" + md), 1);
        EXPECT_EQ(Count("close bad sector of RAID: /dev/" + md), 1);
    }
    EXPECT_EQ(LvDevices("lv"), "/dev/md2(0),/dev/md3(0),/dev/md4(0),/dev/md5(0)");
}

TEST_F(QVAExpand, AFailedFinalWaitStillGivesTheNewRoom)
{
    Md(2, "raid1", {"sdb5", "sdc5"});
    Created(3, {"sdd6", "sde6"}, "raid1", 0);
    Space({2});
    Slice(6, {"sdd", "sde"});
    // With this file in place the wait for md3 ends in an error. The run still returns 0, since
    // the array exists and its room can be used.
    tarvtest::WriteFile(expandtest::kCreateFaulty, "");
    const SPACE_TASK task = Task({"sdd", "sde"});

    EXPECT_EQ(TARVSpaceQVAExpand(&task, plan_), 0);
    EXPECT_EQ(Count("RAID '/dev/md3' rebuilding err. Stop waiting"), 1);
    // Remapping must be switched off after a failed wait too, or it would stay on for good.
    EXPECT_EQ(MdFile("md3", "auto_remap"), "0");
    EXPECT_EQ(Count("close bad sector of RAID: /dev/md3"), 1);
    EXPECT_EQ(MapRaids(), (Strings{"/dev/md2", "/dev/md3"}));
}

TEST_F(QVAExpand, ANewArrayThatIsNotCleanIsStoppedAndCleared)
{
    Md(2, "raid1", {"sdb5", "sdc5"});
    Created(3, {"sdd6", "sde6"}, "raid1", 0);
    Space({2});
    Slice(6, {"sdd", "sde"});
    // The state that the new array shows right after its creation.
    tarvtest::WriteFile(expandtest::kCreateState, "inactive\n");
    ProcPartitions({"sdd6", "sde6"});
    const SPACE_TASK task = Task({"sdd", "sde"});

    EXPECT_EQ(TARVSpaceQVAExpand(&task, plan_), -1);
    // The array is stopped before the superblocks are cleared, because mdadm cannot clear a member
    // that is still in use.
    EXPECT_EQ(TraceOf({"mdadm"}),
              (Strings{"mdadm -C /dev/md3 -e 1.2 -amd -R -l1 -n2 -x0 /dev/sdd6 /dev/sde6", "mdadm -S /dev/md3",
                       "mdadm --zero-superblock /dev/sdd6", "mdadm --zero-superblock /dev/sde6"}));
    EXPECT_EQ(Count("not active right after creation, stop it."), 1);
    // The state is checked before remapping is switched on, so there is nothing to switch back.
    EXPECT_EQ(Count("bad sector of RAID"), 0);
    EXPECT_EQ(Count("Failed to create RAID 5 to expand"), 1);
    // Neither the map nor the volume group may mention an array that was taken down again.
    EXPECT_FALSE(tarvtest::Exists(SPACE_MAP_FILE));
    EXPECT_EQ(Pvs().find("/dev/md3,vg1"), std::string::npos);
    EXPECT_EQ(TraceOf({"event 5"}), Strings{});
}

TEST_F(QVAExpand, AFailedMigrationEndsTheRunBeforeTheFirstPassIsReported)
{
    Md(2, "raid1", {"sdb5", "sdc5"});
    Space({2});
    Slice(5, {"sdd", "sde"});
    // Makes the re-creation of md2 fail, the step on which the rest of the migration depends.
    tarvtest::WriteFile(expandtest::kCreateFails, "");
    const SPACE_TASK task = Task({"sdd", "sde"});

    EXPECT_EQ(TARVSpaceQVAExpand(&task, plan_), -1);
    EXPECT_EQ(TraceOf({"event 4"}), Strings{});
    EXPECT_EQ(Count("Failed to migrate RAID 1 to RAID 5: [/dev/md2] with disk [/dev/sdc5]"), 1);
    // The new disks must not be added to an array that did not come back.
    EXPECT_EQ(TraceOf({"mdadm /dev/md2 -a"}), Strings{});
    EXPECT_FALSE(tarvtest::Exists(SPACE_MAP_FILE));
}

TEST_F(QVAExpand, RefusesARunWithoutTaskSpaceOrPlan)
{
    Md(2, "raid1", {"sdb5"});
    Space({2});
    Slice(5, {"sdc"});
    SPACE_TASK task = Task({"sdc"});
    // Copies the task, so that clearing pSpace leaves the original usable for the call without a
    // plan.
    SPACE_TASK noSpace = task;
    noSpace.pSpace = nullptr;
    EXPECT_EQ(TARVSpaceQVAExpand(nullptr, plan_), -1);
    EXPECT_EQ(TARVSpaceQVAExpand(&noSpace, plan_), -1);
    EXPECT_EQ(TARVSpaceQVAExpand(&task, nullptr), -1);
    EXPECT_EQ(Count("bad parameters"), 3);
    // The refusals come before any command, event or wait.
    EXPECT_EQ(TraceOf(kSteps), Strings{});
}

}  // namespace
