/*
 * Checks what happens around a space task: whether it may start, how member devices are added to
 * an array, and how the task's callback is told of progress. The admission tests are tables: each
 * row sets up a space and its disks, wraps them in a SPACE_TASK and compares the result and, where
 * the row gives one, the logged reason. The adding tests read back the trace of mdadm commands and
 * the blocks found on the disks. Log and trace gather over calls, so they are cleared wherever a
 * later check counts lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "expand_fixture.h"
#include "plan_fixture.h"
#include "tarv/error.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using expandtest::ExpandAppliance;
using expandtest::Uuid;
using Strings = std::vector<std::string>;

constexpr int kRepair = SPACE_TASK_REPAIR;
constexpr int kExpand = SPACE_TASK_EXPAND;
constexpr int kMirror = 7;  // a one-disk RAID 1 takes up to three more disks

// The appliance of the expansion tests, with "/volume2", a plain RAID 1 on sde3 and sdf3
// that the map lists, more free disks of the same size (sdg, sdh) and a small one (sdi).
class SpaceTaskCheck : public ExpandAppliance {
protected:
    // The base appliance comes first, as the extra disks and the second space build on it. The
    // sizes are in bytes: sdf, sdg and sdh have 1048576 and sdi has 524288, so a member size of
    // 600000 lies between them. Listing /dev/md4 in the map is what makes sdf count as a disk of
    // another space.
    void SetUp() override
    {
        ExpandAppliance::SetUp();
        for (const char *d : {"sdf", "sdg", "sdh"})
            disks_.push_back(std::make_unique<tarvtest::LoopDevice>(1 << 20, std::string("/dev/") + d));
        disks_.push_back(std::make_unique<tarvtest::LoopDevice>(1 << 19, "/dev/sdi"));
        Md(4, "raid1", {"sde3", "sdf3"});
        spacetest::WriteMap(spacetest::MapSpace("/dev/md4", "/volume2",
                                                spacetest::MapRaid("/dev/md4", Uuid(4), "raid1"),
                                                spacetest::MapVolume("volume", "/volume2", "/dev/md4")));
    }

    // rfind with position 0 matches only at the start of a message, so lines logged from other
    // source files are not counted.
    static int OwnLines()
    {
        int n = 0;
        for (const std::string &m : tarvtest::SyslogMessages())
            n += m.rfind("space_internal_lib.cpp:", 0) == 0 ? 1 : 0;
        return n;
    }

    // Takes names without "/dev/" and gives a list that the caller must free.
    static TLIBSZLIST *Disks(const Strings &names)
    {
        TLIBSZLIST *list = TLIBCSzListAlloc(64);
        for (const auto &n : names)
            TLIBCSzListPush(&list, ("/dev/" + n).c_str());
        return list;
    }
};

TEST_F(SpaceTaskCheck, NewDisksForASpace)
{
    Md(2, "raid1", {"sdb5"});
    SPACE_INFO *hybrid = Space({2});
    // A plain space on a one-disk mirror of an expansion unit, whose members take 600000
    // bytes: the smallest disk it takes, and up to three of them.
    plantest::SpacePtr plain(plantest::Space(
        SPACE_DEVICE_PLAIN, {plantest::Raid(101, RAID_LEVEL_RAID1, {{"/dev/sdb3"}}, 1, RAID_STATUS_NORMAL, 600000)}));
    // A result of 1 means the task may start. An error of -1 leaves the error code uncompared, and
    // an empty log text leaves the log uncompared, whereas a null one demands that the checks
    // logged nothing. The last two rows mark the limit of a one-disk mirror: four more disks are
    // refused, three are accepted.
    const struct {
        const char *name;
        bool plain;
        int status, taskCode;
        Strings disks;
        int result, error;
        const char *log;  // nullptr: no line of the checks at all
    } cases[] = {
        {"a disk of another space", false, 0, kExpand, {"sdc", "sdf"}, 0, TLIB_ERR_DISK_IN_USE,
         "stop expanding space, because 1 of disk is in used."},
        {"a space that refuses the task", false, SPACE_STATUS_DEGRADED, kExpand, {"sdc"}, 0, TLIB_ERR_NOT_SUPPORTED,
         nullptr},
        {"a disk whose size cannot be read", false, 0, kExpand, {"sdz"}, 0, -1, "disk size is not enough."},
        {"no new disk", false, 0, kExpand, {}, 0, TLIB_ERR_BAD_PARAMETER, "bad parameters"},
        {"all passed", false, 0, kExpand, {"sdc", "sdd"}, 1, -1, ""},
        {"a disk too small", true, 0, kMirror, {"sdc", "sdi"}, 0, -1, "disk size is not enough."},
        {"more disks than the array takes", true, 0, kMirror, {"sdc", "sdd", "sdg", "sdh"}, 0, -1,
         "disk count is not enough."},
        {"as many disks as the array takes", true, 0, kMirror, {"sdc", "sdd", "sdg"}, 1, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SPACE_INFO *space = c.plain ? plain.get() : hybrid;
        // Both spaces are reused over the rows, so the status is set each time, or a degraded row
        // would spoil those after it.
        space->status = c.status;
        // The task only borrows the list; the deleter frees it at the end of the row, even if an
        // expectation fails.
        std::unique_ptr<TLIBSZLIST, void (*)(TLIBSZLIST *)> disks(Disks(c.disks), TLIBCSzListFree);
        const SPACE_TASK task{space, disks.get(), nullptr, nullptr};
        tarvtest::SyslogClear();
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVSpaceTaskCanDo(c.taskCode, &task), c.result);
        if (c.error >= 0) {
            EXPECT_EQ(TLIBCErrGet(), c.error);
        }
        if (c.log == nullptr) {
            EXPECT_EQ(OwnLines(), 0);
        } else if (c.log[0] != '\0') {
            // Exactly one line: the reason must be logged, and not twice.
            EXPECT_EQ(Count(c.log), 1);
        }
    }
    // A task without a space, or no task at all, is refused with 0 and not with a negative value.
    const SPACE_TASK noSpace{nullptr, newDisks_, nullptr, nullptr};
    EXPECT_EQ(TARVSpaceTaskCanDo(kExpand, &noSpace), 0);
    EXPECT_EQ(TARVSpaceTaskCanDo(kExpand, nullptr), 0);
}

TEST_F(SpaceTaskCheck, RepairItemsOfAPlainSpace)
{
    using plantest::Raid;
    constexpr int D = RAID_DISK_NORMAL;
    // The first array has two of its four members and so misses two; the second is whole with
    // three of three. The rows below depend on this difference.
    plantest::SpacePtr space(plantest::Space(
        SPACE_DEVICE_PLAIN,
        {Raid(2, RAID_LEVEL_RAID5, {{"/dev/sdb5", D}, {"/dev/sdc5", D}}, 4, RAID_STATUS_DEGRADED, 1000),
         Raid(3, RAID_LEVEL_RAID5, {{"/dev/sdb6", D}, {"/dev/sdc6", D}, {"/dev/sdd6", D}}, 3, RAID_STATUS_NORMAL, 1000)},
        1, SPACE_STATUS_DEGRADED));
    // A new array follows the first array's level, RAID 5, so two disks are too few and three are
    // enough. The first array misses 4 - 2 = 2 members: three disks are refused and two pass. A
    // path that no array of the space has does not stop the task.
    const struct {
        const char *name;
        int isNew;
        const char *raid;
        Strings disks;
        int result;
        const char *log;
    } cases[] = {
        {"a new array with too few disks for the first array's level", 1, "", {"sdg", "sdh"}, 0,
         "disk count does not meet specification."},
        {"a new array with enough disks", 1, "", {"sdd", "sdg", "sdh"}, 1, ""},
        {"an array not in the space", 0, "/dev/md9", {"sdg"}, 1, ""},
        {"an array that refuses the task", 0, "/dev/md3", {"sdg"}, 0, "RAID [/dev/md3] can NOT be [4]"},
        {"more disks than the array misses", 0, "/dev/md2", {"sdd", "sdg", "sdh"}, 0,
         "disk size or count is not enough."},
        {"disks the array misses", 0, "/dev/md2", {"sdg", "sdh"}, 1, ""},
        {"a disk of another space", 0, "/dev/md2", {"sdf"}, 0,
         "stop repairing space, because 1 of disk is in used."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TLIBSZLIST, void (*)(TLIBSZLIST *)> disks(Disks(c.disks), TLIBCSzListFree);
        SPACE_REPAIR_TARGET target{c.isNew, {}};
        snprintf(target.szRaidPath, sizeof(target.szRaidPath), "%s", c.raid);
        // For a repair the disks come with the item, which names the array they are meant for; the
        // task's own list of new disks stays null.
        SPACE_REPAIR_ITEM item{disks.get(), &target, nullptr};
        const SPACE_TASK task{space.get(), nullptr, &item, nullptr};
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVSpaceTaskCanDo(kRepair, &task), c.result);
        if (c.log[0] != '\0') {
            EXPECT_EQ(Count(c.log), 1);
        }
    }
}

// A fixture of its own keeps these tests on the plain appliance, without the second space and the
// extra disks.
class SpaceRaidAddDisk : public ExpandAppliance {};

TEST_F(SpaceRaidAddDisk, AddsInOrderAndStopsAtTheFirstFailure)
{
    Md(2, "raid5", {"sdb5", "sdc5"}, 4);
    Space({2});
    SPACE_RAID_ACTION action{};
    snprintf(action.szRaidPath, sizeof(action.szRaidPath), "/dev/md2");
    TLIBSZLIST *devices = TLIBCSzListAlloc(64);
    // The third device is there to show that it is not tried once the second has failed.
    for (const char *d : {"/dev/sdd5", "/dev/sde5", "/dev/sdb7"})
        TLIBCSzListPush(&devices, d);
    const SPACE_TASK task = Task({"sdd", "sde"});

    tarvtest::WriteFile(std::string(expandtest::kAddFails) + "sde5", "");
    EXPECT_EQ(TARVSpaceRaidAddDisk(&task, &action, devices), -1);
    EXPECT_EQ(TraceOf({"mdadm"}), (Strings{"mdadm /dev/md2 -a /dev/sdd5", "mdadm /dev/md2 -a /dev/sde5"}));
    EXPECT_EQ(Count("Failed to add /dev/sde5 into /dev/md2"), 1);

    // Both the marker and the old trace must go, or the second run would fail again or be compared
    // with the commands of the first.
    std::remove((std::string(expandtest::kAddFails) + "sde5").c_str());
    std::remove(expandtest::kTrace);
    // Takes /dev/sdb7 off the end, which leaves the two devices the trace below expects.
    TLIBCSzListPop(devices);
    EXPECT_EQ(TARVSpaceRaidAddDisk(&task, &action, devices), 0);
    EXPECT_EQ(TraceOf({"mdadm"}), (Strings{"mdadm /dev/md2 -a /dev/sdd5", "mdadm /dev/md2 -a /dev/sde5"}));
    // The joined disks carry the space's block.
    for (const char *disk : {"/dev/sdb", "/dev/sdd", "/dev/sde"})
        EXPECT_EQ(BlockUuids(disk), Strings{Uuid(2)}) << disk;

    EXPECT_EQ(TARVSpaceRaidAddDisk(nullptr, &action, devices), -1);
    EXPECT_EQ(TARVSpaceRaidAddDisk(&task, nullptr, devices), -1);
    EXPECT_EQ(TARVSpaceRaidAddDisk(&task, &action, nullptr), -1);
    TLIBCSzListFree(devices);
}

TEST_F(SpaceRaidAddDisk, BlocksGoToTheJoinedDisksAndTheirFailureIsNoFailure)
{
    Md(2, "raid5", {"sdb5", "sdc5"}, 4);
    Space({2});
    SPACE_RAID_ACTION action{};
    snprintf(action.szRaidPath, sizeof(action.szRaidPath), "/dev/md2");
    TLIBSZLIST *devices = TLIBCSzListAlloc(64);
    TLIBCSzListPush(&devices, "/dev/sde5");

    // With repair items the items' disks joined, not the task's new disks.
    TLIBSZLIST *itemDisks = TLIBCSzListAlloc(64);
    TLIBCSzListPush(&itemDisks, "/dev/sde");
    SPACE_REPAIR_TARGET target{0, "/dev/md2"};
    SPACE_REPAIR_ITEM item{itemDisks, &target, nullptr};
    SPACE_TASK task = Task({"sdd"});
    // With both lists set, only the item's disk sde may get the block; sdd, the task's new disk,
    // must stay without one.
    task.pRepairItems = &item;
    EXPECT_EQ(TARVSpaceRaidAddDisk(&task, &action, devices), 0);
    EXPECT_EQ(BlockUuids("/dev/sde"), Strings{Uuid(2)});
    EXPECT_EQ(BlockUuids("/dev/sdd"), Strings{});

    // A joined disk that cannot be written: the member is in all the same.
    TLIBCSzListSet(&itemDisks, 0, "/dev/sdz");
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVSpaceRaidAddDisk(&task, &action, devices), 0);
    EXPECT_EQ(Count("Failed to update tarv-block of /dev/md2"), 1);
    TLIBCSzListFree(itemDisks);
    TLIBCSzListFree(devices);
}

// A copy of what an event carried, so that it can be checked after the callback has returned.
struct Got {
    int code;
    Strings list;
    int value;
    SPACE_INFO *space;
};
// The callback receives only the event, so its results have to go into a global, which the test
// clears before use.
std::vector<Got> g_got;

// Reads just the part of data that goes with the code: the list for 1, the number for 2. For other
// codes neither is touched.
void Keep(SPACE_TASK_EVENT *e)
{
    Strings items;
    if (e->code == 1)
        for (int i = 0; i < e->data.pList->nItem; ++i)
            items.emplace_back(TLIBCSzListGet(e->data.pList, i));
    g_got.push_back({e->code, items, e->code == 2 ? e->data.value : 0, e->pSpace});
}

TEST(SpaceTaskNotify, CallsTheCallbackOnlyWhenThereIsOne)
{
    SPACE_INFO space{};
    SPACE_TASK task{&space, nullptr, nullptr, Keep};
    g_got.clear();
    // A null disk still calls the callback, with a list of one empty string instead of an empty
    // list or a null pointer.
    TARVSpaceTaskDiskNotify(&task, 1, nullptr);
    TARVSpaceTaskDiskNotify(&task, 1, "/dev/sdd");
    TARVSpaceTaskNotify(&task, 2, 42);
    ASSERT_EQ(g_got.size(), 3u);
    EXPECT_EQ(g_got[0].list, Strings{""});
    EXPECT_EQ(g_got[1].list, Strings{"/dev/sdd"});
    EXPECT_EQ(g_got[2].value, 42);
    // The events carry no space, even though the task has one.
    for (const Got &g : g_got)
        EXPECT_EQ(g.space, nullptr);

    // Without a callback, or without a task, the calls do nothing, so the count stays at three.
    task.pfnCallback = nullptr;
    TARVSpaceTaskDiskNotify(&task, 1, "/dev/sdd");
    TARVSpaceTaskNotify(&task, 2, 1);
    TARVSpaceTaskDiskNotify(nullptr, 1, "/dev/sdd");
    EXPECT_EQ(g_got.size(), 3u);
}

}  // namespace
