/*
 * Checks the RAID records: lists of arrays, lists of member disks, copying, filtered search, and
 * the rules that turn member states into an array status. The tests build records on the heap with
 * Array and Member, push them, and read back order, counts, return values and error codes. A
 * pushed record belongs to its list, so freeing the list or the array releases the members too.
 * Checks of an error code first reset the stored code or seed it with another one, so that a
 * leftover value cannot pass.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/raid.h"

namespace {

// The caller owns the returned node until it is pushed onto a member list. A path too long for
// szPath is cut short but still terminated.
RAID_DISK_LIST *Member(const char *path, RAID_DISK_STATUS status = RAID_DISK_NORMAL, int slot = 0)
{
    RAID_DISK_LIST *m = TARVRaidDiskListAlloc();
    snprintf(m->szPath, sizeof(m->szPath), "%s", path);
    m->status = status;
    m->slot = slot;
    return m;
}

RAID_INFO *Array(const char *path, RAID_LEVEL level, std::vector<const char *> members = {})
{
    RAID_INFO *info = TARVRaidInfoAlloc();
    snprintf(info->szPath, sizeof(info->szPath), "%s", path);
    info->level = level;
    // A member push puts the new node at the front, so the paths go in backwards to keep the order
    // written in the test: for {"/dev/sda3", "/dev/sdb3"} sdb3 is pushed first, then sda3, which
    // ends up as the head.
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        TARVRaidDiskListPush(&info->pMembers, Member(*it));
    return info;
}

// Copies each path into a std::string, so results compare by text and in list order. A null list
// gives an empty vector.
std::vector<std::string> Paths(const RAID_LIST *list)
{
    std::vector<std::string> out;
    for (; list != nullptr; list = list->next)
        out.push_back(list->pInfo->szPath);
    return out;
}

TEST(RaidList, PushKeepsTheHeadAndAddsAsSecond)
{
    RAID_LIST *list = nullptr;
    for (const char *p : {"/dev/md2", "/dev/md3", "/dev/md4"})
        ASSERT_EQ(TARVRaidListPush(&list, Array(p, RAID_LEVEL_RAID5)), 0);
    // After md2 and md3 the list is md2, md3. Pushing md4 leaves md2 in front and links md4 right
    // behind it, hence md2, md4, md3. Holders of the head pointer therefore keep a valid list
    // across pushes.
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"/dev/md2", "/dev/md4", "/dev/md3"}));
    EXPECT_EQ(TARVRaidListCount(list), 3);
    // Pushing takes no reference: after three pushes the count is still 0.
    EXPECT_EQ(list->refCount, 0);

    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVRaidListPush(&list, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // For the count a null list is an error, reported as -1, not a list of length 0.
    EXPECT_EQ(TARVRaidListCount(nullptr), -1);
    TARVRaidListFree(list);
}

// Run under the sanitizers: a shared head is only released, the last holder frees all.
TEST(RaidList, FreeReleasesSharedHeadsAndFreesTheLast)
{
    RAID_LIST *list = nullptr;
    ASSERT_EQ(TARVRaidListPush(&list, Array("/dev/md2", RAID_LEVEL_RAID1, {"/dev/sda3", "/dev/sdb3"})), 0);
    ASSERT_EQ(TARVRaidListPush(&list, Array("/dev/md3", RAID_LEVEL_RAID5)), 0);
    // Set by hand to act as three holders. Each free drops one: 3 to 2, 2 to 1, then the last one
    // destroys the list, so the pointer must not be used after the third call.
    list->refCount = 3;
    EXPECT_EQ(TARVRaidListFree(list), 2);
    EXPECT_EQ(list->refCount, 2);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"/dev/md2", "/dev/md3"}));
    EXPECT_STREQ(list->pInfo->pMembers->next->szPath, "/dev/sdb3");
    EXPECT_EQ(TARVRaidListFree(list), 1);
    EXPECT_EQ(TARVRaidListFree(list), 0);  // count 1: freed with its arrays
    EXPECT_EQ(TARVRaidListFree(nullptr), 0);
}

TEST(RaidDiskList, SearchComparesDisksNotPartitions)
{
    RAID_INFO *info = Array("/dev/md2", RAID_LEVEL_RAID5, {"/dev/sda3", "/dev/sdb3", "/dev/sdc3"});
    RAID_DISK_LIST *found = nullptr;
    // Only the disk part of both names is compared, so partition 5 of sdb finds the member that
    // uses partition 3. The returned pointer is the node in the list, with the member's own path.
    EXPECT_EQ(TARVRaidDiskListSearch(info->pMembers, "/dev/sdb5", &found), 1);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->szPath, "/dev/sdb3");
    EXPECT_EQ(TARVRaidDiskListSearch(info->pMembers, "/dev/sdb", nullptr), 1);
    EXPECT_EQ(TARVRaidDiskListSearch(info->pMembers, "/dev/sdd3", &found), 0);
    // "sd" + letters only: "/dev/sdaa3" is not "/dev/sda".
    EXPECT_EQ(TARVRaidDiskListSearch(info->pMembers, "/dev/sdaa3", nullptr), 0);
    // An empty member list is a plain "not found" (0), while a null path is a caller's mistake (-1
    // with an error code).
    EXPECT_EQ(TARVRaidDiskListSearch(nullptr, "/dev/sdb", nullptr), 0);
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVRaidDiskListSearch(info->pMembers, nullptr, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    EXPECT_EQ(TARVRaidDiskCount(info->pMembers, RAID_DISK_NORMAL), 3);
    // The second argument of the count is a mask of states. With one of three members failed,
    // normal or rebuilding gives 2 + 0 = 2, and failed gives 1.
    info->pMembers->status = RAID_DISK_FAILED;
    EXPECT_EQ(TARVRaidDiskCount(info->pMembers, RAID_DISK_NORMAL | RAID_DISK_REBUILDING), 2);
    EXPECT_EQ(TARVRaidDiskCount(info->pMembers, RAID_DISK_FAILED), 1);
    TLIBCErrSet(0, nullptr, 0);
    // The count for a null list is 0 and not -1, so only the error code tells this apart from a
    // list with no matching member.
    EXPECT_EQ(TARVRaidDiskCount(nullptr, RAID_DISK_NORMAL), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCErrSet(0, nullptr, 0);
    // A push with null arguments reports out of memory, not a bad parameter; callers that look at
    // the code depend on the difference.
    EXPECT_EQ(TARVRaidDiskListPush(nullptr, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OUT_OF_MEMORY);
    TARVRaidInfoFree(info);
}

TEST(RaidInfo, DupCopiesTheRecordAndReversesItsMembers)
{
    RAID_INFO *info = Array("/dev/md2", RAID_LEVEL_RAID5, {"/dev/sda3", "/dev/sdb3", "/dev/sdc3"});
    info->mdNo = 2;
    // 3 TiB does not fit in 32 bits: its low 32 bits are all zero, so a size cut short while
    // copying would show up as 0.
    info->ullSize = 3ull << 40;
    snprintf(info->szUUID, sizeof(info->szUUID), "%s", "8d9b6d2e:1c2a3f44:55667788:99aabbcc");
    RAID_INFO *copy = TARVRaidInfoDup(info);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mdNo, 2);
    EXPECT_EQ(copy->ullSize, 3ull << 40);
    EXPECT_STREQ(copy->szUUID, info->szUUID);
    std::vector<std::string> members;
    for (RAID_DISK_LIST *m = copy->pMembers; m != nullptr; m = m->next)
        members.push_back(m->szPath);
    // The copy walks sda3, sdb3, sdc3 and pushes each at the front, which leaves sdc3 as the head.
    // Code that relies on member order must not expect a copy to keep it.
    EXPECT_EQ(members, (std::vector<std::string>{"/dev/sdc3", "/dev/sdb3", "/dev/sda3"}));
    // Its own nodes: freeing the original leaves the copy whole.
    TARVRaidInfoFree(info);
    EXPECT_STREQ(copy->pMembers->szPath, "/dev/sdc3");
    TARVRaidInfoFree(copy);
    EXPECT_EQ(TARVRaidInfoDup(nullptr), nullptr);
    TARVRaidInfoFree(nullptr);
}

class RaidListSearch : public ::testing::Test {
protected:
    void SetUp() override { disktest::WriteDefaults(); }
    // Frees the pushed arrays even when an ASSERT ends a test early. With nothing pushed the list
    // is null, which the free accepts.
    void TearDown() override { TARVRaidListFree(list); }
    RAID_LIST *list = nullptr;
};

TEST_F(RaidListSearch, ByPathAndByMemberDisk)
{
    TARVRaidListPush(&list, Array("/dev/md2", RAID_LEVEL_RAID5, {"/dev/sda3", "/dev/sdb3"}));
    TARVRaidListPush(&list, Array("/dev/md3", RAID_LEVEL_RAID1, {"/dev/sdc3", "/dev/sdd3"}));
    RAID_INFO *found = nullptr;
    // The last field picks what the text is compared with: the array's own path here, the disks of
    // its members for RAID_FILTER_KEY_DISK below. Null criteria are left out of the match.
    RAID_LIST_FILTER byPath{"/dev/md3", nullptr, nullptr, RAID_FILTER_KEY_PATH};
    EXPECT_EQ(TARVRaidListSearch(list, &byPath, &found), 1);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->szPath, "/dev/md3");
    RAID_LIST_FILTER byDisk{"/dev/sdb", nullptr, nullptr, RAID_FILTER_KEY_DISK};
    EXPECT_EQ(TARVRaidListSearch(list, &byDisk, &found), 1);
    EXPECT_STREQ(found->szPath, "/dev/md2");
    RAID_LIST_FILTER none{"/dev/md9", nullptr, nullptr, RAID_FILTER_KEY_PATH};
    EXPECT_EQ(TARVRaidListSearch(list, &none, &found), 0);
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVRaidListSearch(list, nullptr, &found), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(RaidListSearch, ContainerNeverMatchesAnArrayWithoutMembers)
{
    TARVRaidListPush(&list, Array("/dev/md2", RAID_LEVEL_RAID5));
    const int internal = DISK_CONTAINER_INTERNAL;
    // The criteria are passed by pointer so that null can mean "don't care"; the pointed-to value
    // must outlive the filter's use.
    RAID_LIST_FILTER filter{nullptr, nullptr, &internal, 0};
    RAID_INFO *found = nullptr;
    EXPECT_EQ(TARVRaidListSearch(list, &filter, &found), 0);
    EXPECT_EQ(found, nullptr);

    // With members, the first member's container decides.
    TARVRaidListPush(&list, Array("/dev/md3", RAID_LEVEL_RAID1, {"/dev/sdb3", "/dev/sdc3"}));
    EXPECT_EQ(TARVRaidListSearch(list, &filter, &found), 1);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->szPath, "/dev/md3");
    const int usb = DISK_CONTAINER_USB;
    filter.pContainer = &usb;
    EXPECT_EQ(TARVRaidListSearch(list, &filter, nullptr), 0);
}

TEST_F(RaidListSearch, SyncCriterionFindsResyncingRedundantArrays)
{
    // The stripe is already running a sync and sits at the head of the list, so it would be found
    // first if arrays without redundancy were not skipped.
    RAID_INFO *stripe = Array("/dev/md2", RAID_LEVEL_RAID0);
    stripe->sync.state = RAID_SYNC_RUNNING;
    RAID_INFO *parity = Array("/dev/md3", RAID_LEVEL_RAID5);
    parity->sync.state = RAID_SYNC_REQUESTED;
    TARVRaidListPush(&list, stripe);
    TARVRaidListPush(&list, parity);
    const int resyncing = 1;
    RAID_LIST_FILTER filter{nullptr, &resyncing, nullptr, 0};
    RAID_INFO *found = nullptr;
    EXPECT_EQ(TARVRaidListSearch(list, &filter, &found), 1);
    // Comparing pointers shows that the search hands out the record inside the list, not a copy;
    // the caller must not free it.
    EXPECT_EQ(found, parity);

    parity->sync.state = RAID_SYNC_NONE;
    found = nullptr;
    EXPECT_EQ(TARVRaidListSearch(list, &filter, &found), 0);  // the raid0 alone never counts
    const int idle = 0;
    filter.pSync = &idle;
    EXPECT_EQ(TARVRaidListSearch(list, &filter, &found), 1);
    EXPECT_EQ(found, parity);
}

TEST(RaidDecideStatus, FromMembersAndTolerance)
{
    // Each row gives the md level and slot count, the states of the members present, and the
    // expected outcome. A 1 is a member in sync; a slot with no entry counts as missing.
    struct Case {
        const char *name;
        int mdLevel, slots;
        std::vector<RAID_DISK_STATUS> members;
        int result;
        // The number of slots not in sync is held against what the level can lose. RAID 5 with 4
        // slots tolerates one: 3 in sync is degraded, 2 is crashed. RAID 10 with 6 slots tolerates
        // three. A member in the crashed state overrides this: the RAID 6 row lacks only one good
        // disk of four, within its tolerance of two, and is still crashed.
        RAID_STATUS status;
    } cases[] = {
        {"raid5 all in sync", 5, 4, {1, 1, 1, 1}, 0, RAID_STATUS_NORMAL},
        {"raid5 one missing", 5, 4, {1, 1, 1}, 0, RAID_STATUS_DEGRADED},
        {"raid5 two missing", 5, 4, {1, 1}, 0, RAID_STATUS_CRASHED},
        {"raid5 rebuilding member is not in sync", 5, 3, {1, 1, RAID_DISK_REBUILDING}, 0, RAID_STATUS_DEGRADED},
        {"raid6 full with one error", 6, 4, {1, 1, 1, RAID_DISK_CRASHED}, 0, RAID_STATUS_CRASHED},
        {"raid6 two missing", 6, 4, {1, 1}, 0, RAID_STATUS_DEGRADED},
        {"raid1 of 2, 1 in sync", 1, 2, {1, RAID_DISK_FAILED}, 0, RAID_STATUS_DEGRADED},
        {"raid10 of 6, 3 in sync", 10, 6, {1, 1, 1}, 0, RAID_STATUS_DEGRADED},
        {"raid10 of 6, 2 in sync", 10, 6, {1, 1}, 0, RAID_STATUS_CRASHED},
        {"linear one slot missing", -1, 3, {1, 1}, 0, RAID_STATUS_CRASHED},
        {"raid0 whole", 0, 2, {1, 1}, 0, RAID_STATUS_NORMAL},
        {"no members", 1, 2, {}, 0, RAID_STATUS_CRASHED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mdu_array_info_t info{};
        info.level = c.mdLevel;
        info.raid_disks = c.slots;
        RAID_DISK_LIST *members = nullptr;
        // All members share one path, so the result can depend only on their states and number,
        // not on their names.
        for (RAID_DISK_STATUS s : c.members)
            TARVRaidDiskListPush(&members, Member("/dev/sda3", s));
        RAID_STATUS status = 0;
        EXPECT_EQ(TARVRaidDecideStatus(&info, members, &status), c.result);
        EXPECT_EQ(status, c.status);
        // Deciding the status does not take over the members; they are still the caller's to free.
        TARVRaidDiskListFree(members);
    }
}

// A level outside the table fails with its own code, whatever an earlier call left.
TEST(RaidDecideStatus, UnknownLevelSetsBadParameter)
{
    mdu_array_info_t info{};
    info.level = 4;
    info.raid_disks = 3;
    RAID_DISK_LIST *members = Member("/dev/sda3");
    for (int earlier : {0, TLIB_ERR_NOT_RUNNING, TLIB_ERR_OPEN}) {
        TLIBCErrSetCode(earlier);
        RAID_STATUS status = 0;
        EXPECT_EQ(TARVRaidDecideStatus(&info, members, &status), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    TARVRaidDiskListFree(members);
    EXPECT_TRUE(tarvtest::SyslogContains("unknown raid level: 4"));
}

TEST(RaidParityDiskCount, ByLevel)
{
    // RAID 10 can lose half its disks, rounded down: 6 gives 3, 5 gives 2. RAID 1 can lose all but
    // one, so 3 gives 2.
    EXPECT_EQ(TARVRaidParityDiskCount(RAID_LEVEL_RAID10, 6), 3);
    EXPECT_EQ(TARVRaidParityDiskCount(RAID_LEVEL_RAID10, 5), 2);
    EXPECT_EQ(TARVRaidParityDiskCount(RAID_LEVEL_RAID1, 3), 2);
    EXPECT_EQ(TARVRaidParityDiskCount(RAID_LEVEL_RAID5, 8), 1);
    EXPECT_EQ(TARVRaidParityDiskCount(RAID_LEVEL_RAID6, 8), 2);
    EXPECT_EQ(TARVRaidParityDiskCount(RAID_LEVEL_RAID0, 4), 0);
    EXPECT_EQ(TARVRaidParityDiskCount(RAID_LEVEL_LINEAR, 4), 0);
    // An unknown level gives -1, which callers must rule out before using the result as a number
    // of disks.
    EXPECT_EQ(TARVRaidParityDiskCount(64, 4), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("bad parameters: unknown raid level='64'"));
}

}  // namespace
