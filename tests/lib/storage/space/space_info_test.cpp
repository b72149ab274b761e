/*
 * Checks the space record functions against records built by hand. The small builders make RAID,
 * volume group and space records, and the fixture links six spaces into one list, three of them
 * sharing a volume group and a RAID list. The filter, search, split and free tests work on such
 * lists and compare record addresses, so both the selection and its order count. The container,
 * size, clone and UUID tests also set up devices, files or volume groups at absolute paths,
 * because those functions look beyond the record they are given.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "../lvm/lvm_fixture.h"
#include "tarv/error.h"
#include "tarv/space.h"
#include "tarv_test.h"

// Filters name only the fields a case selects by.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

RAID_DISK_LIST *Member(const char *path)
{
    RAID_DISK_LIST *m = TARVRaidDiskListAlloc();
    snprintf(m->szPath, sizeof(m->szPath), "%s", path);
    m->status = RAID_DISK_NORMAL;
    return m;
}

// Members are pushed from last to first: for md2, sdb3 goes in before sda3. The array takes over
// the member records; refCount is left alone here, so a caller that hangs the array on a space has
// to set it.
RAID_INFO *Array(const char *path, const char *uuid, std::vector<const char *> members)
{
    RAID_INFO *info = TARVRaidInfoAlloc();
    snprintf(info->szPath, sizeof(info->szPath), "%s", path);
    snprintf(info->szUUID, sizeof(info->szUUID), "%s", uuid);
    info->level = RAID_LEVEL_RAID5;
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        TARVRaidDiskListPush(&info->pMembers, Member(*it));
    return info;
}

SPACE_INFO *Space(int type, int devType, const char *dev, const char *ref, const char *pool = nullptr)
{
    SPACE_INFO *s = TARVSpaceInfoAlloc();
    s->spaceType = type;
    s->deviceType = devType;
    snprintf(s->szDevPath, sizeof(s->szDevPath), "%s", dev);
    snprintf(s->szRefPath, sizeof(s->szRefPath), "%s", ref);
    // Without a pool argument the pool path equals the device path, as for a space that stands on
    // its own. The pool path cases rely on this: md3 carries "/dev/md3" in both fields and still
    // must not count as lying inside a pool.
    snprintf(s->szPoolPath, sizeof(s->szPoolPath), "%s", pool != nullptr ? pool : dev);
    s->state = SPACE_STATE_NORMAL;
    return s;
}

// The path is derived from the name, so "vg1" gives "/dev/vg1". No reference is counted here;
// whoever attaches the record to spaces sets refCount to their number.
LVM_VG_INFO *Vg(const char *name, const char *uuid)
{
    LVM_VG_INFO *vg = TARVLVMVGInfoAlloc();
    snprintf(vg->szName, sizeof(vg->szName), "%s", name);
    snprintf(vg->szPath, sizeof(vg->szPath), "/dev/%s", name);
    snprintf(vg->szUUID, sizeof(vg->szUUID), "%s", uuid);
    return vg;
}

// A pool vg1 on md2 (sda3, sdb3) with a volume and a LUN sharing its records, a plain
// volume on md3 (sdc3), a bare-disk volume on sdb3, and unused space.
struct Fixture {
    SPACE_INFO *list = nullptr;
    SPACE_INFO *pool, *poolVolume, *poolLun, *md3, *disk, *unused;
    Fixture()
    {
        LVM_VG_INFO *vg = Vg("vg1", "vg-uuid-1");
        RAID_LIST *raids = nullptr;
        TARVRaidListPush(&raids, Array("/dev/md2", "md2-uuid", {"/dev/sda3", "/dev/sdb3"}));
        // Three spaces point at this one volume group and this one RAID list, so both counts must
        // be 3. Freeing a space gives back one reference; a lower count would free the records
        // while another space still points at them.
        vg->refCount = 3;
        raids->refCount = 3;
        pool = Space(SPACE_TYPE_STORAGE_POOL, SPACE_DEVICE_PLAIN, "/dev/vg1", "/dev/vg1");
        poolVolume = Space(SPACE_TYPE_VOLUME, SPACE_DEVICE_PLAIN, "/dev/vg1/volume_1", "/volume1", "/dev/vg1");
        poolLun = Space(SPACE_TYPE_ISCSI_LUN, SPACE_DEVICE_PLAIN, "/dev/vg1/iscsi_0", "iSCSI_0", "/dev/vg1");
        for (SPACE_INFO *s : {pool, poolVolume, poolLun}) {
            s->pVG = vg;
            s->pRaidList = raids;
        }
        md3 = Space(SPACE_TYPE_VOLUME, SPACE_DEVICE_PLAIN, "/dev/md3", "/volume2");
        TARVRaidListPush(&md3->pRaidList, Array("/dev/md3", "md3-uuid", {"/dev/sdc3"}));
        // This array belongs to md3 alone, so its count is 1 and it goes away together with that
        // space.
        md3->pRaidList->refCount = 1;
        md3->state = SPACE_STATE_SYNCING;
        disk = Space(SPACE_TYPE_VOLUME, SPACE_DEVICE_DISK, "/dev/sdb3", "/volume3");
        unused = Space(SPACE_TYPE_UNUSED, SPACE_DEVICE_DISK, "/dev/sdd", "@unused");
        // The push order becomes the list order. The expected vectors and the first-match search
        // depend on it, with the pool ahead of its volume and its LUN.
        for (SPACE_INFO *s : {pool, poolVolume, poolLun, md3, disk, unused})
            TARVSpaceInfoPush(&list, s);
    }
    // Frees what is still linked, starting from the list head and not from the named pointers. A
    // test that splits a record off has to free that record itself.
    ~Fixture() { TARVSpaceInfoListFree(list); }
};

TEST(SpaceFilter, EachFieldSelectsItsRecords)
{
    Fixture f;
    // The filter holds pointers to the mask and state values, with null meaning that the field is
    // not used, so the values need variables that outlive the cases.
    const int32_t pools = SPACE_TYPE_STORAGE_POOL, volumesAndLuns = SPACE_TYPE_VOLUME | SPACE_TYPE_ISCSI_LUN;
    const int32_t syncing = SPACE_STATE_SYNCING;
    struct Case {
        const char *what;
        // Fields that are set must all match: the path of md2 alone selects three records, and
        // adding the pool type mask leaves one. The member disk is named as a whole disk and
        // matches through its partitions, so "/dev/sdb" finds the array holding /dev/sdb3 as well
        // as the volume placed directly on /dev/sdb3.
        SPACE_FILTER filter;
        // Expected records stand in list order, because the loop below collects matches while
        // walking the list and compares the two vectors element by element.
        std::vector<SPACE_INFO *> want;
    } cases[] = {
        {"all NULL", {}, {f.pool, f.poolVolume, f.poolLun, f.md3, f.disk, f.unused}},
        {"type mask pool", {.pTypeMask = &pools}, {f.pool}},
        {"type mask volume|LUN", {.pTypeMask = &volumesAndLuns}, {f.poolVolume, f.poolLun, f.md3, f.disk}},
        {"raid path", {.szRaidPath = "/dev/md2"}, {f.pool, f.poolVolume, f.poolLun}},
        {"reference of a volume", {.szRefPath = "/volume2"}, {f.md3}},
        {"reference never selects a pool", {.szRefPath = "/dev/vg1"}, {}},
        {"reference of unused", {.szRefPath = "@unused"}, {f.unused}},
        {"device path", {.szDevPath = "/dev/vg1/iscsi_0"}, {f.poolLun}},
        {"pool path: only what lies inside", {.szPoolPath = "/dev/vg1"}, {f.poolVolume, f.poolLun}},
        {"pool path of a plain space", {.szPoolPath = "/dev/md3"}, {}},
        {"VG UUID", {.szVGUUID = "vg-uuid-1"}, {f.pool, f.poolVolume, f.poolLun}},
        {"VG path", {.szVGPath = "/dev/vg1"}, {f.pool, f.poolVolume, f.poolLun}},
        {"VG path of none", {.szVGPath = "/dev/vg2"}, {}},
        {"member disk of an array", {.szMemberDisk = "/dev/sdc"}, {f.md3}},
        // sdb is in md2 and is the bare disk; sdd's unused record is a bare disk too.
        {"member disk sdb", {.szMemberDisk = "/dev/sdb"}, {f.pool, f.poolVolume, f.poolLun, f.disk}},
        {"member disk sdd", {.szMemberDisk = "/dev/sdd"}, {f.unused}},
        {"state", {.pState = &syncing}, {f.md3}},
        {"two fields", {.szRaidPath = "/dev/md2", .pTypeMask = &pools}, {f.pool}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SPACE_INFO *> got;
        for (SPACE_INFO *s = f.list; s != nullptr; s = s->next)
            if (TARVSpaceFilterMatch(&c.filter, s) == 1)
                got.push_back(s);
        EXPECT_EQ(got, c.want);
    }

    // A bare disk matches its own disk, not another.
    SPACE_FILTER sdc{.szMemberDisk = "/dev/sdc"};
    EXPECT_EQ(TARVSpaceFilterMatch(&sdc, f.disk), 0);

    // A record of an unknown type is logged and not selected by reference.
    tarvtest::SyslogClear();
    // Overwrites the type of a record that "@unused" did select in the table above, so the type is
    // the only reason for the miss.
    f.unused->spaceType = 64;
    SPACE_FILTER unusedRef{.szRefPath = "@unused"};
    EXPECT_EQ(TARVSpaceFilterMatch(&unusedRef, f.unused), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("bad space type: 64"));

    // An empty filter accepts every record of the fixture, so the second 0 below can come only
    // from the null record. Null arguments give 0 here, not an error code.
    SPACE_FILTER any{};
    EXPECT_EQ(TARVSpaceFilterMatch(nullptr, f.pool), 0);
    EXPECT_EQ(TARVSpaceFilterMatch(&any, nullptr), 0);
}

TEST(SpaceFilter, SearchGivesTheFirstMatch)
{
    Fixture f;
    SPACE_FILTER byRaid{.szRaidPath = "/dev/md2"};
    SPACE_INFO *found = nullptr;
    EXPECT_EQ(TARVSpaceInfoSearch(f.list, &byRaid, &found), 1);
    EXPECT_EQ(found, f.pool);
    SPACE_FILTER none{.szDevPath = "/dev/md9"};
    EXPECT_EQ(TARVSpaceInfoSearch(f.list, &none, &found), 0);
    // The pointer still held the pool from the search before, so null here shows that a search
    // without a match clears the result instead of leaving an old record in it.
    EXPECT_EQ(found, nullptr);
    // The result pointer is optional: a caller who only asks whether a match exists may pass null.
    // A null filter, in contrast, is an error and gives -1, distinct from the 0 of no match.
    EXPECT_EQ(TARVSpaceInfoSearch(f.list, &byRaid, nullptr), 1);
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVSpaceInfoSearch(f.list, nullptr, &found), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters"));
}

// Lists the records' addresses in order without taking ownership, so that a whole list can be
// compared in one check.
std::vector<SPACE_INFO *> Records(SPACE_INFO *list)
{
    std::vector<SPACE_INFO *> out;
    for (; list != nullptr; list = list->next)
        out.push_back(list);
    return out;
}

TEST(SpaceList, PushAndSplit)
{
    SPACE_INFO *list = nullptr;
    SPACE_INFO *a = TARVSpaceInfoAlloc(), *b = TARVSpaceInfoAlloc(), *c = TARVSpaceInfoAlloc();
    // Pushing onto an empty list has to change the caller's head pointer, which is why the address
    // of the list is passed. Later pushes go to the tail, giving a, b, c, d.
    ASSERT_EQ(TARVSpaceInfoPush(&list, a), 0);
    EXPECT_EQ(list, a);
    TARVSpaceInfoPush(&list, b);
    TARVSpaceInfoPush(&list, c);
    SPACE_INFO *d = TARVSpaceInfoAlloc();
    ASSERT_EQ(TARVSpaceInfoPush(&list, d), 0);
    EXPECT_EQ(Records(list), (std::vector<SPACE_INFO *>{a, b, c, d}));

    // Clears the last error first, so the code read afterwards must come from the call under test.
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVSpaceInfoPush(&list, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    // The middle, then the head; a record of no list leaves the list as it is.
    EXPECT_EQ(TARVSpaceSplitFromList(&list, c), c);
    // The link of a split record must be cut. If c still pointed at d, freeing c as a list would
    // also free d, which remains in the original list.
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(Records(list), (std::vector<SPACE_INFO *>{a, b, d}));
    EXPECT_EQ(TARVSpaceSplitFromList(&list, a), a);
    // Taking out the head moves the caller's list pointer to the next record, here from a to b.
    EXPECT_EQ(list, b);
    SPACE_INFO *foreign = TARVSpaceInfoAlloc();
    EXPECT_EQ(TARVSpaceSplitFromList(&list, foreign), nullptr);
    EXPECT_EQ(Records(list), (std::vector<SPACE_INFO *>{b, d}));
    EXPECT_EQ(TARVSpaceSplitFromList(nullptr, foreign), nullptr);
    // A single record counts as a list of one, so split records and the one that never joined a
    // list are freed with the same function. Freeing a null list is allowed.
    TARVSpaceInfoListFree(foreign);
    TARVSpaceInfoListFree(a);
    TARVSpaceInfoListFree(c);
    TARVSpaceInfoListFree(list);
    TARVSpaceInfoListFree(nullptr);
}

// Under the sanitizers: records of one pool share their VG record and RAID list, and
// freeing them in two lists frees each exactly once.
TEST(SpaceList, SharedRecordsAreFreedOnce)
{
    // Allocated on the heap so that the fixture's destructor runs at a chosen point, after the
    // counts have been checked.
    auto *f = new Fixture;
    SPACE_INFO *split = TARVSpaceSplitFromList(&f->list, f->poolLun);
    ASSERT_EQ(split, f->poolLun);
    // Splitting only moves a record and keeps its references, so the count stays 3. Freeing the
    // LUN then lowers both counts to 2, and deleting the fixture gives back the last two through
    // the pool and its volume.
    EXPECT_EQ(f->pool->pVG->refCount, 3u);
    TARVSpaceInfoListFree(split);
    EXPECT_EQ(f->pool->pVG->refCount, 2u);
    EXPECT_EQ(f->pool->pRaidList->refCount, 2);
    delete f;
}

TEST(SpaceAbnormal, CrashedVgAndFailedBuildsAreAbnormalDegradedIsNot)
{
    SPACE_INFO s{};
    // Status is a set of bits, so a failed build stays abnormal with the degraded bit added. The
    // value -1 has all bits set and still counts as normal, so a plain bit test alone would get it
    // wrong.
    const struct {
        int status, want;
    } cases[] = {{0, 0}, {-1, 0}, {SPACE_STATUS_DEGRADED, 0}, {SPACE_STATUS_CRASHED, 1},
                 {SPACE_STATUS_VG_ABNORMAL, 1}, {SPACE_STATUS_BUILD_FAIL | SPACE_STATUS_DEGRADED, 1}};
    for (const auto &c : cases) {
        s.status = c.status;
        EXPECT_EQ(SpaceIsAbnormal(&s), c.want) << c.status;
    }
    // A null record is reported as abnormal, unlike the filter, which answers 0 for null.
    EXPECT_EQ(SpaceIsAbnormal(nullptr), 1);
}

// Sets up the host tree and two hosts before each test: host 3 holds sdga and sdgb, host 7 holds
// sdfa and sdfb. Disks such as sda belong to neither and count as internal.
class SpaceContainer : public ::testing::Test {
protected:
    void SetUp() override
    {
        disktest::WriteDefaults();
        eboxtest::MountScsiHostTree();
        disktest::EunitHost(3, "/dev/sdga,/dev/sdgb");
        disktest::EunitHost(7, "/dev/sdfa,/dev/sdfb");
        tarvtest::WriteFile("/tmp/eunitseq", "eunitseq=sdg,sdf\n");
        eboxtest::InstallBoard(1);
    }
    void TearDown() override { TARVPlatformSet(nullptr); }
};

TEST_F(SpaceContainer, WhereTheDisksLie)
{
    // Partitions count for their disk, so /dev/sdb3 is one internal disk. Disks from two different
    // units are already CROSS with no internal disk among them, as sdga and sdfb show. An entry
    // such as /dev/md2 adds to neither count, leaving 0 and 2.
    const struct {
        std::vector<const char *> disks;
        int rc, type, internal, eunit;
    } cases[] = {
        {{"/dev/sda", "/dev/sdb3"}, 0, SPACE_CONTAINER_INTERNAL, 2, 0},
        {{"/dev/sdga", "/dev/sdfb"}, 0, SPACE_CONTAINER_CROSS, 0, 2},
        {{"/dev/sda3", "/dev/sdgb3"}, 0, SPACE_CONTAINER_CROSS, 1, 1},
        {{"/dev/sdga3", "/dev/sdgb3", "/dev/md2"}, 0, SPACE_CONTAINER_EUNIT, 0, 2},
        {{}, -1, -7, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.disks.size() > 0 ? c.disks[0] : "empty");
        TLIBSZLIST *list = TLIBCSzListAlloc(128);
        for (const char *d : c.disks)
            TLIBCSzListPush(&list, d);
        // The -7 marks fields the call did not write. For an empty list the type keeps it while
        // both counts become 0, so after a failure the type must not be read.
        SPACE_CONTAINER_COUNT counts{-7, -7, -7};
        EXPECT_EQ(TARVSpaceDiskListContainerType(list, &counts), c.rc);
        EXPECT_EQ(counts.containerType, c.type);
        EXPECT_EQ(counts.internalCount, c.internal);
        EXPECT_EQ(counts.eunitCount, c.eunit);
        TLIBCSzListFree(list);
    }
    SPACE_CONTAINER_COUNT counts{};
    EXPECT_EQ(TARVSpaceDiskListContainerType(nullptr, &counts), -1);
}

TEST(SpaceDeviceSize, BlockDevicesOnly)
{
    tarvtest::LoopDevice md2(1 << 20, "/dev/md2");
    // The 7 is a marker: a successful call replaces it with 1 << 20 = 1048576, while a failed one
    // must leave the caller's value alone.
    uint64_t size = 7;
    ASSERT_EQ(TARVSpaceDeviceSizeGet("/dev/md2", &size), 0);
    EXPECT_EQ(size, 1048576u);

    tarvtest::WriteFile("/tmp/plain", "not a device");
    tarvtest::SyslogClear();
    size = 7;
    EXPECT_EQ(TARVSpaceDeviceSizeGet("/tmp/plain", &size), -1);
    EXPECT_EQ(size, 7u);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get size of device : /tmp/plain , errno = "));

    tarvtest::SyslogClear();
    TLIBCErrSet(0, nullptr, 0);
    // A device that cannot be opened sets an error code and logs nothing, whereas a plain file,
    // which opens but has no device size, is logged.
    EXPECT_EQ(TARVSpaceDeviceSizeGet("/dev/md77", &size), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_TRUE(tarvtest::SyslogMessages().empty());

    EXPECT_EQ(TARVSpaceDeviceSizeGet(nullptr, &size), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(LvmVgClone, CopiesTheRecordAndReadsLiveVolumeSizes)
{
    tarvtest::MakeDirs("/dev/mapper");
    // Only volume_1 gets a device, of 2 << 20 = 2097152 bytes. Both volumes are recorded with
    // 12345, so the clone shows which size was read from the device and which was copied.
    tarvtest::LoopDevice lv1(2 << 20, "/dev/mapper/vg1-volume_1");
    LVM_VG_INFO *vg = Vg("vg1", "vg-uuid-1");
    vg->refCount = 2;
    vg->designedPVs = 2;
    vg->totalSize = 100;
    vg->freeSize = 40;
    vg->extentSize = 4;
    vg->blNormal = 1;
    TLIBCSzListPush(&vg->pvList, "/dev/md2");
    TLIBCSzListPush(&vg->pvList, "/dev/md3");
    for (const char *name : {"volume_1", "volume_2"}) {
        LVM_LV_INFO *lv = TARVLVMLVInfoAlloc();
        snprintf(lv->szName, sizeof(lv->szName), "%s", name);
        snprintf(lv->szDmPath, sizeof(lv->szDmPath), "/dev/mapper/vg1-%s", name);
        lv->size = 12345;
        TARVLVMLVInfoListAppend(&vg->lvList, lv);
    }

    LVM_VG_INFO *copy = TARVLVMVGInfoClone(vg);
    ASSERT_NE(copy, nullptr);
    // The source has two references, but nothing points at the copy yet, so its count starts at 0.
    EXPECT_EQ(copy->refCount, 0u);
    EXPECT_STREQ(copy->szName, "vg1");
    EXPECT_STREQ(copy->szPath, "/dev/vg1");
    EXPECT_STREQ(copy->szUUID, "vg-uuid-1");
    EXPECT_EQ(copy->designedPVs, 2);
    EXPECT_EQ(copy->totalSize, 100u);
    EXPECT_EQ(copy->freeSize, 40u);
    EXPECT_EQ(copy->extentSize, 4u);
    EXPECT_EQ(copy->blNormal, 1);
    EXPECT_EQ(disktest::Items(copy->pvList), (std::vector<std::string>{"/dev/md2", "/dev/md3"}));
    ASSERT_NE(copy->lvList, nullptr);
    EXPECT_NE(copy->lvList, vg->lvList);
    EXPECT_EQ(copy->lvList->size, 2097152u);
    ASSERT_NE(copy->lvList->next, nullptr);
    EXPECT_STREQ(copy->lvList->next->szName, "volume_2");
    // There is no device for volume_2, so the clone keeps the recorded size rather than failing.
    // The source record also keeps its 12345 for volume_1.
    EXPECT_EQ(copy->lvList->next->size, 12345u);
    EXPECT_EQ(vg->lvList->size, 12345u);
    TARVLVMVGInfoFree(copy);
    // No space holds this record; the count was set by hand and is put back to 0 before the direct
    // free.
    vg->refCount = 0;
    TARVLVMVGInfoFree(vg);
}

char *Uuid(const SPACE_INFO *s) { return TARVSpaceUUIDGet(s); }

// Takes ownership of the returned text and frees it after copying. Null becomes "(null)", so a
// missing UUID can be compared like any other result.
std::string Take(char *text)
{
    std::string out = text != nullptr ? text : "(null)";
    free(text);
    return out;
}

TEST(SpaceUuid, ByDeviceTypeAndKind)
{
    const char kLvUuid[] = "Vol001-aaaa-bbbb-cccc-dddd-eeee-ffff01";
    tarvtest::InstallStandIn("/bin/get_key_value", "yes\n");
    lvmtest::LvmArrays arrays({"/dev/md2"});
    lvmtest::LvmArrays::CreateVG("vg1", {"/dev/md2"});
    lvmtest::LvmArrays::AddLVs("vg1", {{"volume_1", kLvUuid, 0, 0, 1}});

    Fixture f;
    // This record carries only paths, with no volume group attached, so its UUID has to be looked
    // up in the volume group created above.
    SPACE_INFO *hybrid = Space(SPACE_TYPE_VOLUME, SPACE_DEVICE_HYBRID, "/dev/vg1/volume_1", "/volume1", "/dev/vg1");
    TARVSpaceInfoPush(&f.list, hybrid);
    // Kept out of the fixture's list, so it needs its own free below.
    SPACE_INFO *bare = Space(SPACE_TYPE_ISCSI_LUN, SPACE_DEVICE_PLAIN, "/dev/md9", "iSCSI_9");

    EXPECT_EQ(Take(Uuid(f.disk)), "/dev/sdb3");
    EXPECT_EQ(Take(Uuid(hybrid)), kLvUuid);
    EXPECT_EQ(Take(Uuid(f.md3)), "md3-uuid");
    EXPECT_EQ(Take(Uuid(f.pool)), "vg-uuid-1");
    EXPECT_EQ(Take(Uuid(bare)), "(null)");  // no RAID list
    TARVSpaceInfoListFree(bare);

    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(Uuid(nullptr), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    tarvtest::SyslogClear();
    // Changes the type of a record that gave a UUID just before, so the null result comes from the
    // type alone.
    f.md3->spaceType = 3;
    EXPECT_EQ(Uuid(f.md3), nullptr);
    EXPECT_TRUE(tarvtest::SyslogContains("Unknown space type: [/dev/md3]/[3]"));
}

}  // namespace
