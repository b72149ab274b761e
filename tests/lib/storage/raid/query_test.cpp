/*
 * Checks how the RAID query functions turn md requests and sysfs files into member lists, array
 * records, sizes and progress figures. A test fills the table of fake arrays and writes files
 * under "/sys/block", calls the library, and compares the result, the error code and often the
 * log. The two sources are separate: an array in the table has no directory until a test makes
 * one, and a directory alone answers no request. SetUp empties the table and the log but removes
 * no files, so tests write the files they depend on.
 */
#include <dirent.h>
#include <glob.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "md_fake.h"
#include "raid/raid_internal.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/raid.h"
#include "tarv_test.h"

namespace {

using mdfake::AddArray;
using mdfake::Info;
using mdfake::Member;
using mdfake::MdFile;

// Counts the entries of "/proc/self/fd" apart from "." and "..". The descriptor that opendir holds
// is counted as well, which does no harm because two counts taken this way are compared with each
// other.
int OpenFdCount()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// Copies the paths in list order and leaves the list to the caller to free; a null list gives an
// empty vector.
std::vector<std::string> Members(const RAID_DISK_LIST *m)
{
    std::vector<std::string> out;
    for (; m != nullptr; m = m->next)
        out.push_back(m->szPath);
    return out;
}

class RaidQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        mdfake::Arrays().clear();
        // Mounted here because several tests call MakeDirs under "/sys/block" directly, without
        // the helpers that mount it first.
        mdfake::SysBlock();
        tarvtest::SyslogClear();
    }
    void TearDown() override { TARVPlatformSet(nullptr); }
};

// The words of the state file are ranked, not taken in the order written: "faulty" beats a later
// "in_sync", and "error" beats an earlier one. A spare is rebuilding when it has a slot number and
// a hot spare when the slot is "none", which is reported as -1. A state with none of the ranked
// words, such as "write_mostly", counts as normal.
TEST_F(RaidQuery, MemberStateAndSlotFromSysfs)
{
    struct Case {
        const char *state, *slot;
        RAID_DISK_STATUS status;
        int slotNo;
    } cases[] = {
        {"in_sync", "0", RAID_DISK_NORMAL, 0},
        {"faulty", "1", RAID_DISK_FAILED, 1},
        {"faulty,in_sync", "1", RAID_DISK_FAILED, 1},  // the first word of the order wins
        {"in_sync,error", "1", RAID_DISK_CRASHED, 1},
        {"spare", "2", RAID_DISK_REBUILDING, 2},
        {"spare", "none", RAID_DISK_HOTSPARE, -1},
        {"write_mostly", "3", RAID_DISK_NORMAL, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + c.slot);
        // The same directory is rewritten for each case, so the result has to come from a fresh
        // read of both files.
        Member("md2", "sdc3", c.state, c.slot);
        RAID_DISK_LIST *node = nullptr;
        ASSERT_EQ(TARVRaidDiskCreate("/sys/block/md2/md/dev-sdc3", &node), 0);
        EXPECT_STREQ(node->szPath, "/dev/sdc3");
        EXPECT_EQ(node->status, c.status);
        EXPECT_EQ(node->slot, c.slotNo);
        TARVRaidDiskListFree(node);
    }
}

TEST_F(RaidQuery, MemberDirectoriesThatCannotBeRead)
{
    // The device path is derived from the "dev-" prefix of the directory name, so "rd0" fails
    // before its contents matter.
    tarvtest::MakeDirs("/sys/block/md2/md/rd0");
    RAID_DISK_LIST *node = nullptr;
    EXPECT_EQ(TARVRaidDiskCreate("/sys/block/md2/md/rd0", &node), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_DEV_PREFIX);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get path from /sys/block/md2/md/rd0 ,errno=0X9A00"));

    tarvtest::MakeDirs("/sys/block/md2/md/dev-sdd3");  // no state file
    EXPECT_EQ(TARVRaidDiskCreate("/sys/block/md2/md/dev-sdd3", &node), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get status from /sys/block/md2/md/dev-sdd3, errno=0X900"));

    Member("md2", "sde3", "in_sync", "0");
    // With the state file in place and the slot file gone, the failure moves on to the slot and
    // gets its own message.
    unlink("/sys/block/md2/md/dev-sde3/slot");
    EXPECT_EQ(TARVRaidDiskCreate("/sys/block/md2/md/dev-sde3", &node), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to get slot of /sys/block/md2/md/dev-sde3"));
    // None of the three failures handed out a node, so there is nothing to free.
    EXPECT_EQ(node, nullptr);
}

TEST_F(RaidQuery, MemberListInReverseGlobOrderSkippingBadDirectories)
{
    for (const char *name : {"sda3", "sdb3", "sdc3", "sdd3"})
        Member("md2", name, "in_sync", "0");
    tarvtest::MakeDirs("/sys/block/md2/md/dev-sdz3");  // unreadable: passed over
    // The expected order is taken from glob itself, because with GLOB_NOSORT it depends on the
    // directory and cannot be written down in advance. The pattern ends at "d" to leave out sdz3,
    // which the library must skip.
    glob_t g{};
    ASSERT_EQ(glob("/sys/block/md2/md/dev-sd[a-d]3", GLOB_NOSORT, nullptr, &g), 0);
    std::vector<std::string> expected;
    // The index is unsigned, so the test comes before the decrement: four matches visit 3, 2, 1, 0
    // and stop. The substr drops the 22 characters up to and including "dev-", so "sda3" remains
    // and becomes "/dev/sda3".
    for (size_t i = g.gl_pathc; i-- > 0;)
        expected.push_back("/dev/" + std::string(g.gl_pathv[i]).substr(sizeof("/sys/block/md2/md/dev-") - 1));
    globfree(&g);

    RAID_DISK_LIST *members = nullptr;
    ASSERT_EQ(TARVRaidDiskListGet("/dev/md2", &members), 0);
    EXPECT_EQ(Members(members), expected);
    TARVRaidDiskListFree(members);

    // No member directory: success, the caller's list untouched.
    RAID_DISK_LIST *mine = TARVRaidDiskListAlloc();
    // A second pointer is passed so that mine still holds the node to compare with and to free,
    // whatever the call does to list.
    RAID_DISK_LIST *list = mine;
    EXPECT_EQ(TARVRaidDiskListGet("/dev/md7", &list), 0);
    EXPECT_EQ(list, mine);
    EXPECT_EQ(list->next, nullptr);
    TARVRaidDiskListFree(mine);

    EXPECT_EQ(TARVRaidDiskListGet("/dev/sda", &list), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PATH_FORM);
}

// TARVRaidInfoGet has three results: 1 with a record, 0 for an array that is not running, and -1
// for an error. The 0 case sets TLIB_ERR_NOT_RUNNING but logs nothing, so the error code is what
// tells the caller why there is no record.
TEST_F(RaidQuery, InfoGetFailures)
{
    syslog(LOG_DEBUG, "start");  // the log's own socket is opened by its first line
    const int fds = OpenFdCount();
    RAID_INFO *info = nullptr;

    AddArray("/dev/md9", Info(5, 3)).state = mdfake::State::kStopped;
    // Cleared right before the call, so that the empty log checked below speaks for this call
    // alone.
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVRaidInfoGet("/dev/md9", &info), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_RUNNING);
    EXPECT_EQ(info, nullptr);
    EXPECT_TRUE(tarvtest::SyslogLines().empty());

    AddArray("/dev/md8", Info(5, 3)).state = mdfake::State::kAbsent;
    EXPECT_EQ(TARVRaidInfoGet("/dev/md8", &info), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);

    // The reference stays valid while other arrays are added, because std::map does not move its
    // elements. Changing failRequest through it moves the failure from one request to the next.
    mdfake::Array &failing = AddArray("/dev/md7", Info(5, 3));
    failing.state = mdfake::State::kFailing;
    failing.failErrno = EIO;
    EXPECT_EQ(TARVRaidInfoGet("/dev/md7", &info), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SYSTEM);
    // The request that fails here is kInfo, the default of failRequest, although the message
    // speaks of the raid status.
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to ioctl for raid status, errno=0X8000"));

    failing.failRequest = mdfake::Request::kSize;
    EXPECT_EQ(TARVRaidInfoGet("/dev/md7", &info), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to ioctl for raid size, errno=0X8000"));
    failing.failRequest = mdfake::Request::kSync;
    EXPECT_EQ(TARVRaidInfoGet("/dev/md7", &info), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to ioctl for sync status"));

    EXPECT_EQ(TARVRaidInfoGet("/dev/sda3", &info), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PATH_FORM);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(OpenFdCount(), fds);  // every descriptor the fake handed out was closed
}

TEST_F(RaidQuery, InfoGetReadsTheArray)
{
    for (const char *name : {"sda3", "sdb3", "sdc3"})
        Member("md2", name, "in_sync", "0");
    // Four slots of 1000 KiB in RAID 5 hold 3 * 1000 KiB of data, hence the array size passed
    // below. Three members for four slots is one short, which RAID 5 survives, so the status is
    // degraded and not crashed.
    mdu_array_info_t i = Info(5, 4, 1, 1000);
    i.active_disks = 3;
    i.spare_disks = 1;
    AddArray("/dev/md2", i, 3000ull * 1024);
    RAID_INFO *info = nullptr;
    ASSERT_EQ(TARVRaidInfoGet("/dev/md2", &info), 1);
    EXPECT_EQ(info->mdNo, 2);
    EXPECT_STREQ(info->szPath, "/dev/md2");
    EXPECT_STREQ(info->szUUID, "");
    EXPECT_EQ(info->level, RAID_LEVEL_RAID5);
    EXPECT_EQ(info->metaMajor, 1);
    EXPECT_EQ(info->metaMinor, 2);
    EXPECT_EQ(info->raidDisks, 4);
    EXPECT_EQ(info->activeDisks, 3);
    EXPECT_EQ(info->spareDisks, 1);
    EXPECT_EQ(info->ullSize, 3000ull * 1024);
    // The information record gives the member size in KiB and RAID_INFO holds bytes: 1000 becomes
    // 1,024,000.
    EXPECT_EQ(info->ullMemberSize, 1000ull * 1024);
    EXPECT_EQ(info->status, RAID_STATUS_DEGRADED);
    EXPECT_EQ(Members(info->pMembers).size(), 3u);
    TARVRaidInfoFree(info);
}

// With 1.x metadata and an array of 2^32 bytes or more, the size comes from the component_size
// file: 12345 KiB in the information gives way to 976762584 KiB. Two bytes below that limit, or
// with 0.90 metadata, the information is kept. RAID 0 and linear arrays report 0 even when the
// information holds a size.
TEST_F(RaidQuery, MemberSize)
{
    const unsigned long long kib = 976762584ull;
    MdFile("md2", "component_size", std::to_string(kib) + "\n");
    struct Case {
        const char *name;
        int mdLevel, metaMajor, sizeKiB;
        unsigned long long arrayBytes, memberBytes;
    } cases[] = {
        {"1.2, per-member size 0", 5, 1, 0, 2 * kib * 1024, kib * 1024},
        {"1.2, array of 2^32 bytes", 1, 1, 12345, 1ull << 32, kib * 1024},
        {"1.2, small array keeps the information", 1, 1, 12345, (1ull << 32) - 2, 12345ull * 1024},
        {"0.90 keeps the information", 5, 0, 12345, 1ull << 40, 12345ull * 1024},
        {"raid0", 0, 1, 0, 1ull << 40, 0},
        {"linear", -1, 1, 12345, 1ull << 20, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AddArray("/dev/md2", Info(c.mdLevel, 2, c.metaMajor, c.sizeKiB), c.arrayBytes);
        RAID_INFO *info = nullptr;
        ASSERT_EQ(TARVRaidInfoGet("/dev/md2", &info), 1);
        EXPECT_EQ(info->ullMemberSize, c.memberBytes);
        TARVRaidInfoFree(info);
    }
}

TEST_F(RaidQuery, Raid10StatusComesFromThePlatform)
{
    for (const char *name : {"sda3", "sdb3"})
        Member("md2", name, "in_sync", "0");
    // The last row is a word the library does not know; it must give -1, and its status of 0 is a
    // filler that is not compared.
    struct Case {
        int word, result;
        RAID_STATUS status;
    } cases[] = {{0, 1, RAID_STATUS_NORMAL}, {1, 1, RAID_STATUS_DEGRADED}, {2, 1, RAID_STATUS_CRASHED}, {7, -1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        // Six slots with two members would be crashed by the member count.
        AddArray("/dev/md2", Info(10, 6)).status = c.word;
        RAID_INFO *info = nullptr;
        EXPECT_EQ(TARVRaidInfoGet("/dev/md2", &info), c.result);
        // The record is read only after a result of 1, since a failed call has none to offer.
        if (c.result == 1) {
            EXPECT_EQ(info->status, c.status);
        }
        TARVRaidInfoFree(info);
    }
    EXPECT_TRUE(tarvtest::SyslogContains("unknown raid status, status=7"));
}

// The first number decides whether the others count: with 0 in front, 5 and 9 are dropped and both
// totals read 0. An operation under way with nothing done yet is reported as requested, and as
// running once some work is done.
TEST_F(RaidQuery, SyncTriples)
{
    Member("md2", "sda3", "in_sync", "0");
    struct Case {
        std::array<unsigned long long, 3> sync;
        int state;
        unsigned long long done, total;
    } cases[] = {
        {{0, 5, 9}, RAID_SYNC_NONE, 0, 0},
        {{1, 0, 1000}, RAID_SYNC_REQUESTED, 0, 1000},
        {{1, 250, 1000}, RAID_SYNC_RUNNING, 250, 1000},
    };
    for (const Case &c : cases) {
        AddArray("/dev/md2", Info(1, 1)).sync = c.sync;
        RAID_INFO *info = nullptr;
        ASSERT_EQ(TARVRaidInfoGet("/dev/md2", &info), 1);
        EXPECT_EQ(info->sync.state, c.state);
        EXPECT_EQ(info->sync.ullDone, c.done);
        EXPECT_EQ(info->sync.ullTotal, c.total);
        TARVRaidInfoFree(info);
    }
    // The record is the appliance's five 32-bit words, without padding.
    EXPECT_EQ(sizeof(RAID_SYNC_STATUS), 20u);
    // The words are 4 + 8 + 8 = 20 bytes. With the usual 8-byte alignment ullDone would move to
    // offset 8 and the record would grow to 24, so these checks catch a lost packing.
    EXPECT_EQ(offsetof(RAID_SYNC_STATUS, ullDone), 4u);
    EXPECT_EQ(offsetof(RAID_SYNC_STATUS, ullTotal), 12u);

    // A failing request leaves the caller's record as it was.
    mdfake::Array &a = AddArray("/dev/md3", Info(1, 1));
    a.state = mdfake::State::kFailing;
    a.failRequest = mdfake::Request::kSync;
    // An array in state kFailing still opens, because the fake refuses only absent or unknown
    // ones; the failure comes with the sync request.
    int fd = mdfake::Open("/dev/md3");
    // Filled with values the fake array does not hold, so that a partial write would show.
    RAID_SYNC_STATUS sync{RAID_SYNC_RUNNING, 1, 2};
    EXPECT_EQ(TARVRaidRebuildStatusGet(fd, &sync), -1);
    EXPECT_EQ(sync.state, RAID_SYNC_RUNNING);
    EXPECT_EQ(sync.ullTotal, 2u);
    close(fd);
    EXPECT_EQ(TARVRaidRebuildStatusGet(-1, &sync), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// Major 254 is listed as "mdp", whose arrays take 64 minors each, so minor 64 is array 1 and its
// directory is "md_d1". The result is in 512-byte sectors: 1000 KiB gives 2000. Reading "md64"
// instead would give 4000, which is why both files exist.
TEST_F(RaidQuery, ComponentSizeOfPartitionableArrays)
{
    mdfake::ProcDevices("Character devices:\n  1 mem\n 10 misc\n\nBlock devices:\n  9 md\n254 mdp\n");
    MdFile("md_d1", "component_size", "1000\n");
    MdFile("md64", "component_size", "2000\n");
    mdfake::Array &a = AddArray("/dev/md_d1", Info(1, 2));
    a.major = 254;
    a.minor = 64;
    int fd = mdfake::Open("/dev/md_d1");
    EXPECT_EQ(RaidComponentSizeGet(fd), 2000u);
    close(fd);
}

// The number found for "mdp" is remembered for the process, but a failed search is not. The test
// therefore needs a process in which no earlier call has found it; otherwise the first check would
// already see 2000.
TEST_F(RaidQuery, ComponentSizeLooksForMdpAgainUntilFound)
{
    MdFile("md_d1", "component_size", "1000\n");
    MdFile("md64", "component_size", "2000\n");
    mdfake::Array &a = AddArray("/dev/md_d1", Info(1, 2));
    a.major = 254;
    a.minor = 64;
    int fd = mdfake::Open("/dev/md_d1");
    mdfake::ProcDevices("Block devices:\n  9 md\n# 254 mdp\n");
    EXPECT_EQ(RaidComponentSizeGet(fd), 4000u);  // no mdp: the minor names md64
    // The quoted name is accepted, while the line above that starts with "#" was not.
    mdfake::ProcDevices("Block devices:\n  9 md\n254 'mdp'\n");
    EXPECT_EQ(RaidComponentSizeGet(fd), 2000u);
    // Found once, it holds for the process.
    mdfake::ProcDevices("Block devices:\n  9 md\n");
    EXPECT_EQ(RaidComponentSizeGet(fd), 2000u);
    close(fd);
}

TEST_F(RaidQuery, ComponentSizeOfFiftyBytesOrMoreIsUnreadable)
{
    mdfake::Array &a = AddArray("/dev/md2", Info(1, 2));
    int fd = mdfake::Open("/dev/md2");
    // 40 zeros and 9 digits make 49 bytes, the longest text still read. The leading zeros do not
    // make it octal: the result is 976762584 KiB in sectors, or 1953525168.
    MdFile("md2", "component_size", std::string(40, '0') + "976762584");  // 49 bytes
    EXPECT_EQ(RaidComponentSizeGet(fd), 2 * 976762584ull);
    MdFile("md2", "component_size", std::string(41, '0') + "976762584");  // 50 bytes
    // Zero is the answer for failures of each kind here: text too long, file missing, or device
    // numbers refused.
    EXPECT_EQ(RaidComponentSizeGet(fd), 0u);
    unlink("/sys/block/md2/md/component_size");
    EXPECT_EQ(RaidComponentSizeGet(fd), 0u);
    a.state = mdfake::State::kFailing;
    a.failRequest = mdfake::Request::kDeviceNumbers;
    EXPECT_EQ(RaidComponentSizeGet(fd), 0u);
    close(fd);
}

// Candidates come from the directory names in "/sys/block", and each is then asked whether it
// runs. "md_d0" runs but is not "md" with a number, md3 is stopped and md4 does not open, so md2
// alone remains, and the skipped ones do not turn the result into an error.
TEST_F(RaidQuery, PathEnumListsRunningNumberedArrays)
{
    for (const char *md : {"md2", "md3", "md_d0", "md4"})
        tarvtest::MakeDirs(std::string("/sys/block/") + md);
    AddArray("/dev/md2", Info(5, 3));
    AddArray("/dev/md3", Info(5, 3)).state = mdfake::State::kStopped;
    AddArray("/dev/md_d0", Info(1, 2));
    AddArray("/dev/md4", Info(5, 3)).state = mdfake::State::kAbsent;
    TLIBSZLIST *paths = TLIBCSzListAlloc(512);
    ASSERT_EQ(TARVRaidPathEnum(&paths), 0);
    ASSERT_EQ(paths->nItem, 1);
    EXPECT_STREQ(TLIBCSzListGet(paths, 0), "/dev/md2");
    TLIBCSzListFree(paths);

    // Asked about one array, the library keeps apart what the listing treats alike: 0 for a
    // stopped array, -1 for one that cannot be opened.
    EXPECT_EQ(TARVRaidIsDetected("/dev/md2"), 1);
    EXPECT_EQ(TARVRaidIsDetected("/dev/md3"), 0);
    EXPECT_EQ(TARVRaidIsDetected("/dev/md4"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
}

// The result is 1 for "clean" and 0 for "active", so it must not be read as whether the array is
// in the state "active". A missing file and an empty one both give -1, the empty one with a log
// line.
TEST_F(RaidQuery, CheckActiveReadsArrayState)
{
    MdFile("md2", "array_state", "clean\n");
    MdFile("md3", "array_state", "active\n");
    MdFile("md5", "array_state", "");
    EXPECT_EQ(TARVRaidCheckActive("/dev/md2"), 1);
    EXPECT_EQ(TARVRaidCheckActive("/dev/md3"), 0);
    EXPECT_EQ(TARVRaidCheckActive("/dev/md4"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_EQ(TARVRaidCheckActive("/dev/md5"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to get result from [/sys/block/md5/md/array_state]"));
    EXPECT_EQ(TARVRaidCheckActive("/dev/sda"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PATH_FORM);
}

TEST_F(RaidQuery, InfoEnumPassesOverForeignLevels)
{
    for (const char *name : {"sda3", "sdb3", "sdc3"}) {
        Member("md2", name, "in_sync", "0");
        Member("md3", name, "in_sync", "1");
    }
    AddArray("/dev/md2", Info(5, 3));
    AddArray("/dev/md3", Info(4, 3));
    // An error code left by earlier work is set on purpose: the listing must come out the same
    // whether the old code looks like a stopped array or a real failure.
    for (int earlier : {TLIB_ERR_NOT_RUNNING, TLIB_ERR_SYSTEM}) {
        SCOPED_TRACE(earlier);
        TLIBCErrSetCode(earlier);
        RAID_LIST *list = nullptr;
        EXPECT_EQ(TARVRaidInfoEnum(&list), 1);
        ASSERT_NE(list, nullptr);
        EXPECT_STREQ(list->pInfo->szPath, "/dev/md2");
        EXPECT_EQ(list->next, nullptr);
        TARVRaidListFree(list);
    }
    bool logged = false;
    // The lines are searched by hand because the priority matters as well as the text: an
    // unsupported level is a debug message, not an error.
    for (const auto &l : tarvtest::SyslogLines())
        logged = logged || (l.priority == LOG_DEBUG && l.message.find("Not supported RAID level: 4") != std::string::npos);
    EXPECT_TRUE(logged);
}

TEST_F(RaidQuery, InfoEnumCountsOnlyTheRecordsItHandsOver)
{
    Member("md2", "sda3", "in_sync", "0");
    AddArray("/dev/md2", Info(1, 1));
    // md5 answers the listing and has stopped by the time it is read.
    mdfake::Array &leaving = AddArray("/dev/md5", Info(1, 1));
    // The fake counts a request before it runs this hook and checks the state after it. The first
    // kInfo, from the listing, sees a count of 1 and succeeds; the second, from reading the
    // record, sees 2, stops the array and fails with ENODEV itself.
    leaving.before = [](mdfake::Array &a, mdfake::Request) {
        if (a.calls[mdfake::Request::kInfo] > 1)
            a.state = mdfake::State::kStopped;
    };
    // Without a directory md5 would not be listed at all; md2 got its own from Member.
    tarvtest::MakeDirs("/sys/block/md5");
    RAID_LIST *list = nullptr;
    EXPECT_EQ(TARVRaidInfoEnum(&list), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TARVRaidListCount(list), 1);
    TARVRaidListFree(list);

    // A real failure fails the listing and frees what was built.
    mdfake::Array &broken = AddArray("/dev/md6", Info(1, 1));
    broken.state = mdfake::State::kFailing;
    // Failing on the size lets md6 pass the listing, which needs the information request, and
    // break while its record is read.
    broken.failRequest = mdfake::Request::kSize;
    tarvtest::MakeDirs("/sys/block/md6");
    list = nullptr;
    EXPECT_EQ(TARVRaidInfoEnum(&list), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(tarvtest::SyslogContains("failed to enum RAID info"));
}

// The sums are 100 + 0 done of 1000 + 500 in total; md4 has no operation under way, so its 7 and 9
// are left out.
TEST_F(RaidQuery, RebuildProgressSumsArrays)
{
    AddArray("/dev/md2", Info(5, 3)).sync = {1, 100, 1000};
    AddArray("/dev/md3", Info(1, 2)).sync = {1, 0, 500};
    AddArray("/dev/md4", Info(1, 2)).sync = {0, 7, 9};
    TLIBSZLIST *paths = TLIBCSzListAlloc(512);
    for (const char *p : {"/dev/md2", "/dev/md3", "/dev/md4"})
        TLIBCSzListPush(&paths, p);
    // Starting from 1 shows that the results are overwritten and not added to.
    uint64_t done = 1, total = 1;
    ASSERT_EQ(TARVRaidRebuildProgressCalculate(paths, &done, &total), 0);
    EXPECT_EQ(done, 100u);
    EXPECT_EQ(total, 1500u);

    // md9 is not in the table and does not open; one such path fails the whole calculation instead
    // of being skipped.
    TLIBCSzListPush(&paths, "/dev/md9");
    EXPECT_EQ(TARVRaidRebuildProgressCalculate(paths, &done, &total), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_EQ(TARVRaidRebuildProgressCalculate(nullptr, &done, &total), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCSzListFree(paths);
}

// The action is matched with or without its line end. An unknown word or an empty file gives -1
// and leaves action at the -1 it started with.
TEST_F(RaidQuery, SyncActionAndSysfsLines)
{
    struct Case {
        const char *text;
        int result, action;
    } cases[] = {{"idle\n", 0, 0}, {"resync\n", 0, 3}, {"recover\n", 0, 6}, {"recover", 0, 6}, {"rebuild\n", -1, -1},
                 {"", -1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        MdFile("md2", "sync_action", c.text);
        int action = -1;
        EXPECT_EQ(RaidSyncActionGet(2, &action), c.result);
        EXPECT_EQ(action, c.action);
    }
    int action = -1;
    EXPECT_EQ(RaidSyncActionGet(8, &action), -1);

    // "clean", its line end and the terminating zero take 7 of the 8 bytes. The read stops after
    // the first line and keeps the line end, so callers comparing words have to allow for it.
    char line[8];
    MdFile("md2", "array_state", "clean\nx\n");
    ASSERT_EQ(RaidDiskSysfsLineRead("/sys/block/md2/md/array_state", line, sizeof(line)), 0);
    EXPECT_STREQ(line, "clean\n");
    EXPECT_EQ(RaidDiskSysfsLineRead("/sys/block/md2/md/none", line, sizeof(line)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    // An empty file opens but yields no line, so the code is TLIB_ERR_READ, apart from
    // TLIB_ERR_OPEN for a missing one.
    MdFile("md2", "empty", "");
    EXPECT_EQ(RaidDiskSysfsLineRead("/sys/block/md2/md/empty", line, sizeof(line)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_READ);
    EXPECT_EQ(RaidDiskSysfsLineRead(nullptr, line, sizeof(line)), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

}  // namespace
