/*
 * Checks how storage spaces are enumerated by running the library calls against an appliance that
 * each test sets up on disk. A test first lays down the environment: a space map, faked md arrays,
 * builder files and progress files, with LVM and loop nodes where needed. It then enumerates into
 * the fixture's shared list_ and compares the records found there. One record can draw on several
 * of these sources at once, so most tests change one source and watch which fields follow.
 * Whatever list_ still holds at the end is freed by the fixture's TearDown, which also kills the
 * builder processes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "space_fixture.h"
#include "tarv/error.h"
#include "tarv/space.h"
#include "tarv_test.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using spacetest::AddArray;
using spacetest::MapLvm;
using spacetest::MapRaid;
using spacetest::MapSpace;
using spacetest::WriteMap;
using Strings = std::vector<std::string>;

class SpaceEnum : public spacetest::SpaceAppliance {
protected:
    // An all-zero filter sets no condition, so the whole list comes back and the return value is
    // the record count, or -1 on failure. list_ must be null on entry, because a list that already
    // holds records is refused; repeated calls in one test free and reset it first.
    int EnumAll()
    {
        const SPACE_FILTER all{};
        return TARVSpaceInfoEnum(&all, &list_);
    }
    // Returns the first record with this reference path, or null. The record still belongs to
    // list_, so the pointer is dead once the list is freed.
    SPACE_INFO *Find(const std::string &ref)
    {
        for (SPACE_INFO *s = list_; s != nullptr; s = s->next)
            if (ref == s->szRefPath)
                return s;
        return nullptr;
    }
};

TEST_F(SpaceEnum, TheWholeApplianceInOrder)
{
    Appliance();
    // Seven is three records from the pool's map entry (its volume, its LUN, then the pool
    // itself), one each for md4, the cache and the unused partition, and one for "/volume3", which
    // is not in the map and comes last from its builder's file.
    ASSERT_EQ(EnumAll(), 7);
    EXPECT_EQ(RefPaths(list_), (Strings{"/volume1", "iSCSI_0", "/dev/vg1", "/volume2", spacetest::kVolume1Uuid,
                                        SPACE_MAP_REF_UNUSED, "/volume3"}));
    // The names below are bound by position, so this relies on the order just checked.
    const std::vector<SPACE_INFO *> r = Records(list_);
    SPACE_INFO *vol1 = r[0], *lun = r[1], *pool = r[2], *md4 = r[3], *cache = r[4], *unused = r[5], *vol3 = r[6];

    EXPECT_EQ(vol1->spaceType, SPACE_TYPE_VOLUME);
    EXPECT_EQ(lun->spaceType, SPACE_TYPE_ISCSI_LUN);
    EXPECT_EQ(pool->spaceType, SPACE_TYPE_STORAGE_POOL);
    EXPECT_EQ(cache->spaceType, SPACE_TYPE_SSD_CACHE);
    EXPECT_EQ(unused->spaceType, SPACE_TYPE_UNUSED);
    EXPECT_STREQ(vol1->szDevPath, "/dev/vg1/volume_1");
    EXPECT_STREQ(vol1->szPoolPath, "/dev/vg1");
    EXPECT_STREQ(lun->szDevPath, "/dev/vg1/iscsi_0");

    // The pool's records share its VG clone and its arrays, md's view with the map's UUIDs.
    for (SPACE_INFO *s : {vol1, lun, pool}) {
        EXPECT_EQ(s->deviceType, SPACE_DEVICE_HYBRID) << s->szRefPath;
        EXPECT_EQ(s->redundancy, 1) << s->szRefPath;  // raid5 first
        EXPECT_EQ(s->containerType, SPACE_CONTAINER_INTERNAL) << s->szRefPath;
        EXPECT_EQ(s->state, SPACE_STATE_NORMAL) << s->szRefPath;
        // These compare pointers, not contents: the three records must point at the very same VG
        // and RAID list objects.
        EXPECT_EQ(s->pVG, pool->pVG);
        EXPECT_EQ(s->pRaidList, pool->pRaidList);
    }
    ASSERT_NE(pool->pVG, nullptr);
    EXPECT_STREQ(pool->pVG->szUUID, spacetest::kVgUuid);
    EXPECT_EQ(RaidPaths(pool), (Strings{"/dev/md2", "/dev/md3"}));
    EXPECT_STREQ(pool->pRaidList->pInfo->szUUID, "md2-uuid");
    EXPECT_EQ(pool->pRaidList->pInfo->level, RAID_LEVEL_RAID5);
    EXPECT_EQ(pool->ullSize, spacetest::kVgBytes);
    EXPECT_EQ(vol1->ullSize, spacetest::kVolume1Bytes);  // its device now, not the map
    EXPECT_STREQ(vol1->szTopDev, "/dev/mapper/cachedev1");
    // The layer file has an entry for volume_1 alone, so the LUN has no device on top and the
    // field is an empty string.
    EXPECT_STREQ(lun->szTopDev, "");

    EXPECT_EQ(md4->deviceType, SPACE_DEVICE_PLAIN);
    EXPECT_EQ(md4->redundancy, 0);
    EXPECT_EQ(md4->containerType, SPACE_CONTAINER_INTERNAL);
    EXPECT_EQ(md4->ullSize, spacetest::kMd4Bytes);
    EXPECT_EQ(md4->state, SPACE_STATE_SYNCING);
    EXPECT_EQ(md4->step, 12);
    // The figures come from the fake array's sync setting, {1, 300, 1000}, and reach the record
    // unscaled.
    EXPECT_EQ(md4->ullProgressDone, 300u);
    EXPECT_EQ(md4->ullProgressTotal, 1000u);
    EXPECT_EQ(md4->pVG, nullptr);

    EXPECT_EQ(unused->deviceType, SPACE_DEVICE_DISK);
    EXPECT_EQ(unused->containerType, SPACE_CONTAINER_INTERNAL);

    EXPECT_EQ(vol3->state, SPACE_STATE_BUILDING);
    EXPECT_EQ(vol3->step, 1);
    EXPECT_EQ(vol3->deviceType, SPACE_DEVICE_PLAIN);
    EXPECT_EQ(vol3->builderPid, children_.back());
    EXPECT_STREQ(vol3->szDevPath, "/dev/md6");  // this model has RAID groups
    ASSERT_NE(vol3->pRaidList, nullptr);
    EXPECT_EQ(vol3->pRaidList->next, nullptr);
    // No md6 array exists in the md fake, so this RAID description can come from the builder's
    // file alone. It names three disks and asks for a spare, which leaves two raid disks and makes
    // the last one, sdc, the hot spare.
    const RAID_INFO *building = vol3->pRaidList->pInfo;
    EXPECT_EQ(building->level, RAID_LEVEL_RAID1);
    EXPECT_EQ(building->raidDisks, 2);
    std::vector<std::pair<std::string, int>> members;
    for (const RAID_DISK_LIST *m = building->pMembers; m != nullptr; m = m->next)
        members.emplace_back(m->szPath, m->status);
    EXPECT_EQ(members, (std::vector<std::pair<std::string, int>>{
                           {"/dev/sda", RAID_DISK_NORMAL}, {"/dev/sdb", RAID_DISK_NORMAL}, {"/dev/sdc", RAID_DISK_HOTSPARE}}));
}

TEST_F(SpaceEnum, Filters)
{
    Appliance();
    {
        SPACE_FILTER f{};
        f.szRefPath = "/volume1";
        ASSERT_EQ(TARVSpaceInfoEnum(&f, &list_), 1);
        EXPECT_STREQ(list_->szDevPath, "/dev/vg1/volume_1");
        // The list has to be freed and nulled between calls, or the next enumeration would be
        // refused and return -1.
        TARVSpaceInfoListFree(list_);
        list_ = nullptr;
    }
    {
        // The cache layer over volume_1 finds volume_1; the caller's filter stays.
        const char *layer = "/dev/mapper/cachedev1";
        SPACE_FILTER f{};
        f.szDevPath = layer;
        ASSERT_EQ(TARVSpaceInfoEnum(&f, &list_), 1);
        EXPECT_STREQ(list_->szRefPath, "/volume1");
        // Checking the pointer and then the text shows that the caller's field was neither
        // redirected to volume_1's path nor overwritten in place.
        EXPECT_EQ(f.szDevPath, layer);
        EXPECT_STREQ(f.szDevPath, "/dev/mapper/cachedev1");
        TARVSpaceInfoListFree(list_);
        list_ = nullptr;
    }
    ASSERT_EQ(TARVSpaceInfoEnumAll(SPACE_TYPE_STORAGE_POOL, &list_), 1);
    EXPECT_STREQ(list_->szDevPath, "/dev/vg1");
    TARVSpaceInfoListFree(list_);
    list_ = nullptr;

    // No match is a normal result, count 0 with the list left null, and is distinct from the -1 of
    // an error.
    EXPECT_EQ(TARVSpaceInfoGet("/volume9", &list_), 0);
    EXPECT_EQ(list_, nullptr);
    ASSERT_EQ(TARVSpaceInfoGet("/volume2", &list_), 1);
    EXPECT_STREQ(list_->szDevPath, "/dev/md4");
    EXPECT_EQ(list_->next, nullptr);
    // A list that is not empty is refused, and nothing is added to it.
    SPACE_INFO *kept = list_;
    EXPECT_EQ(TARVSpaceInfoGet("/volume2", &list_), -1);
    const SPACE_FILTER all{};
    EXPECT_EQ(TARVSpaceInfoEnum(&all, &list_), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(list_, kept);
    EXPECT_EQ(list_->next, nullptr);
}

TEST_F(SpaceEnum, DeviceTypeFromTheArrays)
{
    Base();
    // All six arrays exist for the whole test; the map written for each case decides which of them
    // count. The md numbers and the partition numbers of the members are what the cases vary.
    AddArray("md11", 5, {"sda5", "sdb5"});
    AddArray("md111", 1, {"sdc5", "sdd5"});
    AddArray("md112", 1, {"sde5", "sdf5"});
    AddArray("md13", 1, {"sda6", "sdb6"});
    AddArray("md14", 1, {"sda3", "sdb3"});
    AddArray("md15", 1, {"sdc3", "sdd3"});
    const auto pool = [](const std::string &vg, const std::string &raids) {
        return MapSpace("/dev/" + vg, SPACE_MAP_REF_POOL, MapLvm(vg, vg + "-uuid", raids));
    };
    // Indentation for raid elements nested inside an lvm element, which sit two levels deeper than
    // those directly under a device.
    const std::string in = "\t\t\t\t\t";
    // Redundancy is 1 just for the hybrid case here; the plain raid1 array expects 0 although it
    // has two members.
    const struct {
        const char *name;
        std::string space;
        int deviceType, redundancy;
    } cases[] = {
        {"low and high arrays", pool("vg2", MapRaid("/dev/md11", "u", "raid5", in) + MapRaid("/dev/md111", "u", "raid1", in)),
         SPACE_DEVICE_MIXED, 0},
        {"only an array above 100", MapSpace("/dev/md112", "/volume5", MapRaid("/dev/md112", "u", "raid1")),
         SPACE_DEVICE_OLD_EUNIT, 0},
        {"a member only on partition 6", pool("vg3", MapRaid("/dev/md13", "u", "raid1", in)), SPACE_DEVICE_HYBRID, 1},
        {"two arrays on partition 3",
         pool("vg4", MapRaid("/dev/md14", "u", "raid1", in) + MapRaid("/dev/md15", "u", "raid1", in)),
         SPACE_DEVICE_MULTI_MD, 0},
        {"one array on partition 3", pool("vg5", MapRaid("/dev/md14", "u", "raid1", in)), SPACE_DEVICE_PLAIN, 0},
        {"a bare internal partition", MapSpace("/dev/sdc3", "/volume6", ""), SPACE_DEVICE_DISK, 0},
        {"the boot device", MapSpace("/dev/tarvboot3", "/volume7", ""), SPACE_DEVICE_PLAIN, 0},
    };
    for (const auto &c : cases) {
        WriteMap(c.space);
        TARVSpaceInfoListFree(list_);
        list_ = nullptr;
        ASSERT_EQ(EnumAll(), 1) << c.name;
        EXPECT_EQ(list_->deviceType, c.deviceType) << c.name;
        EXPECT_EQ(list_->redundancy, c.redundancy) << c.name;
    }
}

TEST_F(SpaceEnum, APoolBuildReachesItsVolumes)
{
    Appliance();
    const pid_t builder = Live();
    tarvtest::WriteFile(SPACE_TMP_DIR "/space_building_" + std::to_string(builder) + "_7",
                        "pid=" + std::to_string(builder) + "\npath=/dev/vg1\nspace_type=4\nstep=5\nbuild_task=9\n"
                        "building_devices=/dev/md2\n");
    // Still seven: the announced path is already in the map, so the build is merged into existing
    // records and adds none.
    ASSERT_EQ(EnumAll(), 7);
    for (const char *ref : {"/volume1", "iSCSI_0", "/dev/vg1"}) {
        SPACE_INFO *s = Find(ref);
        ASSERT_NE(s, nullptr) << ref;
        EXPECT_EQ(s->state, SPACE_STATE_BUILDING) << ref;
        EXPECT_EQ(s->step, 5) << ref;
        EXPECT_EQ(s->buildTask, 9) << ref;
        // Build task 9 reports a fixed 1 done, with no percentage behind it; the table in
        // ProgressByBuildTask expects the same.
        EXPECT_EQ(s->ullProgressDone, 1u) << ref;
        EXPECT_EQ(s->builderPid, builder) << ref;
    }
    // md4 is outside the pool, so it keeps showing its own resync.
    EXPECT_EQ(Find("/volume2")->state, SPACE_STATE_SYNCING);
}

TEST_F(SpaceEnum, ACacheShowsTheBuildOfItsVolume)
{
    Appliance();
    Building("path=/volume1\nspace_type=1\nstep=3\nbuild_task=10\n", 2);
    ASSERT_EQ(EnumAll(), 7);
    SPACE_INFO *vol1 = Find("/volume1");
    // The cache's reference is the LV UUID of volume_1, and that is the link by which the volume's
    // build reaches this record.
    SPACE_INFO *cache = Find(spacetest::kVolume1Uuid);
    ASSERT_NE(vol1, nullptr);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(vol1->step, 3);
    EXPECT_EQ(vol1->status & SPACE_STATUS_BUILD_FAIL, SPACE_STATUS_BUILD_FAIL);
    EXPECT_EQ(cache->state, SPACE_STATE_BUILDING);
    EXPECT_EQ(cache->step, 3);
    EXPECT_EQ(cache->buildTask, 10);
    EXPECT_EQ(cache->builderPid, vol1->builderPid);
    // The LUN shares the pool but is no other space's cached volume.
    EXPECT_EQ(Find("iSCSI_0")->state, SPACE_STATE_NORMAL);
}

TEST_F(SpaceEnum, ACrashedArrayStaysCrashedUnderABuild)
{
    Base();
    // The last argument overrides the disk count, which would otherwise be the number of names
    // given: two disks expected, one present.
    AddArray("md9", 0, {"sda3"}, 2);  // raid0 missing a member
    WriteMap(MapSpace("/dev/md9", "/volume4", MapRaid("/dev/md9", "u", "raid0")));
    Building("path=/volume4\nspace_type=1\nstep=5\n");
    ASSERT_EQ(EnumAll(), 1);
    EXPECT_EQ(list_->state, SPACE_STATE_BUILDING);
    EXPECT_EQ(list_->step, 5);
    // The build takes over state and step, while the crash survives as a status bit. The mask lets
    // other bits be set as well.
    EXPECT_EQ(list_->status & SPACE_STATUS_CRASHED, SPACE_STATUS_CRASHED);
    EXPECT_EQ(list_->ullProgressTotal, 0u);
}

TEST_F(SpaceEnum, AnArrayThatIsGoneLeavesTheList)
{
    Appliance();
    const std::string in = "\t\t\t\t\t";
    // md8 is in the map but was never added to the md fake. It stands between two real arrays, so
    // dropping it must join md2 directly to md3.
    WriteMap(MapSpace("/dev/vg1", SPACE_MAP_REF_POOL,
                      MapLvm("vg1", spacetest::kVgUuid,
                             MapRaid("/dev/md2", "a", "raid5", in) + MapRaid("/dev/md8", "b", "raid1", in) +
                                 MapRaid("/dev/md3", "c", "raid1", in))) +
             spacetest::SpaceAppliance::Md4Space());
    ASSERT_EQ(EnumAll(), 3);  // the pool, md4 and the new volume
    SPACE_INFO *pool = Find("/dev/vg1");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(RaidPaths(pool), (Strings{"/dev/md2", "/dev/md3"}));
    // "c" is md3's UUID in the map. Pairing arrays with map entries by position would give md8's
    // "b" instead.
    EXPECT_STREQ(pool->pRaidList->next->pInfo->szUUID, "c");
}

TEST_F(SpaceEnum, AOneDiskArrayShowsItsCopy)
{
    Base();
    AddArray("md30", 1, {"sda3"});
    AddArray("md31", 1, {"sdb3", "sdc3"});
    WriteMap(MapSpace("/dev/md30", "/volume8", MapRaid("/dev/md30", "u", "raid1")) +
             MapSpace("/dev/md31", "/volume9", MapRaid("/dev/md31", "v", "raid1")));
    // The file holds bytes and the record shows MiB, so 5 << 20 of 10 << 20 is expected as 5 of
    // 10.
    CopyProgress("md30", 5ull << 20, 10ull << 20);
    CopyProgress("md31", 5ull << 20, 10ull << 20);  // an array of two disks copies nothing
    ASSERT_EQ(EnumAll(), 2);
    EXPECT_EQ(list_->state, SPACE_STATE_SYNCING);
    EXPECT_EQ(list_->step, 14);
    EXPECT_EQ(list_->ullProgressDone, 5u);
    EXPECT_EQ(list_->ullProgressTotal, 10u);
    EXPECT_EQ(list_->next->state, SPACE_STATE_NORMAL);
    // A step of -1 goes with an array that has nothing under way.
    EXPECT_EQ(list_->next->step, -1);
}

TEST_F(SpaceEnum, ProgressByBuildTask)
{
    Base();
    // Progress is summed over the devices of a task: 3 of 8 MiB and 1 of 2 MiB give 4 of 10. The
    // two syncs below add up the same way, 50 of 200 and 0 of 400 giving 50 of 600.
    CopyProgress("sdg", 3ull << 20, 8ull << 20);
    CopyProgress("sdh", 1ull << 20, 2ull << 20);
    AddArray("md20", 1, {"sda3", "sdb3"}).sync = {1, 50, 200};
    AddArray("md21", 1, {"sdc3", "sdd3"}).sync = {1, 0, 400};
    MkfsProgress("md22", "12/300\n");
    // Resize progress is a percentage whose fraction is dropped, so 63.75 becomes 63 of 100.
    ResizeProgress("md23", "63.75\n");
    // Device names may be separated by spaces or commas, as the first two rows show. The last two
    // rows name md20, which is syncing, yet expect 0 of 0: the task number decides whether a sync
    // is read at all.
    const struct {
        int task;
        const char *devices;
        uint64_t done, total;
    } cases[] = {
        {2, "/dev/sdg /dev/sdh", 4, 10},  // MiB of both copies
        {4, "/dev/md20,/dev/md21", 50, 600},
        {6, "/dev/md22", 12, 300},
        {7, "/dev/md23", 63, 100},
        {9, "/dev/md20", 1, 0},
        {15, "/dev/md20", 0, 0},
        {1, "/dev/md20", 0, 0},
    };
    for (const auto &c : cases) {
        const std::string file = Building("path=/dev/vg9\nspace_type=4\nstep=2\nbuild_task=" + std::to_string(c.task) +
                                          "\nbuilding_devices=" + c.devices + "\n");
        TARVSpaceInfoListFree(list_);
        list_ = nullptr;
        // No map is written in this test, so the single record comes from the builder's file
        // alone.
        ASSERT_EQ(EnumAll(), 1) << c.task;
        EXPECT_STREQ(list_->szDevPath, "/dev/vg9");
        EXPECT_EQ(list_->state, SPACE_STATE_BUILDING);
        EXPECT_EQ(list_->ullProgressDone, c.done) << c.task;
        EXPECT_EQ(list_->ullProgressTotal, c.total) << c.task;
        // The builder process lives on until TearDown, so its file must go now or it would still
        // announce "/dev/vg9" in the next round.
        unlink(file.c_str());
    }
}

TEST_F(SpaceEnum, FailuresHandNothingOver)
{
    Base();
    // No directory at all: nothing announced, nothing mapped.
    tarvtest::RemoveAll(SPACE_TMP_DIR);
    EXPECT_EQ(EnumAll(), 0);
    EXPECT_EQ(list_, nullptr);

    Base();
    AddArray("md4", 1, {"sdc3", "sdd3"});
    WriteMap(spacetest::SpaceAppliance::Md4Space());
    // A good run first, so that the failures below can be put down to the one thing changed before
    // each.
    ASSERT_EQ(EnumAll(), 1);
    TARVSpaceInfoListFree(list_);
    list_ = nullptr;

    tarvtest::WriteFile(SPACE_MAP_FILE, "<spaces><space");
    EXPECT_EQ(EnumAll(), -1);
    // A failed call must leave the list null. The next check depends on it too, since a leftover
    // list would itself cause a -1.
    EXPECT_EQ(list_, nullptr);

    WriteMap(spacetest::SpaceAppliance::Md4Space());
    const pid_t builder = Live();
    const std::string empty = SPACE_TMP_DIR "/space_building_" + std::to_string(builder) + "_1";
    // The file carries a live builder's pid but has no content, and that fails the whole
    // enumeration instead of being skipped.
    tarvtest::WriteFile(empty, "");
    EXPECT_EQ(EnumAll(), -1);
    EXPECT_EQ(list_, nullptr);
    // Removed so that the next failure can come from the directory's owner alone.
    unlink(empty.c_str());

    ASSERT_EQ(chown(SPACE_TMP_DIR, 1000, 1000), 0);
    EXPECT_EQ(EnumAll(), -1);
    EXPECT_EQ(list_, nullptr);
    // Ownership goes back to root before the mode is opened up, so that 0777 by itself is shown to
    // be refused. Changing the owner means the test has to run as root.
    ASSERT_EQ(chown(SPACE_TMP_DIR, 0, 0), 0);
    ASSERT_EQ(chmod(SPACE_TMP_DIR, 0777), 0);
    EXPECT_EQ(EnumAll(), -1);
    EXPECT_EQ(list_, nullptr);
}

}  // namespace
