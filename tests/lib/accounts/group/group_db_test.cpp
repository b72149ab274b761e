/*
 * Builds the group cache from the fixture's files and checks its three parts: groups by name,
 * names by gid, and descriptions. Opening the cache builds it when it is missing, out of date or
 * not made of root's own regular files. A handle opened before a rebuild goes on reading the old
 * files until it is checked again. The tests read single records by path or go through a handle,
 * and use child processes where a second opener or another effective uid is needed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "group_fixture.h"
#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv_test.h"

namespace {

using accounts::K;
using accounts::Value;
using groups::CachePath;

// The record is the gid as four raw bytes, not text. An absent record comes back as the longer
// text "<absent>", so the size check turns it into -1.
int32_t CurrentGid()
{
    const std::string v = Value(CachePath(".id.3827"), "#CURRENT_GID");
    if (v.size() != 4)
        return -1;
    int32_t gid;
    // Copied instead of cast, since a string's bytes need not be aligned for an int32_t.
    memcpy(&gid, v.data(), 4);
    return gid;
}

// Names of unfinished builds carry the pid of their builder, so this looks only at files made by
// the calling process.
bool NoRebuildFilesLeft()
{
    for (const char *suffix : groups::kSuffixes) {
        const std::string tmp = std::string("/tmp/.db.group.tmp.") + std::to_string(getpid()) + suffix;
        if (tarvtest::Exists(tmp))
            return false;
    }
    return true;
}

class GroupDb : public ::testing::Test {
protected:
    void SetUp() override { groups::Write(); }
};

TEST_F(GroupDb, BuildStoresGroupsMembersAndDescriptions)
{
    TARVGROUPDB *db = TARVGroupDBOpen();
    ASSERT_NE(db, nullptr) << std::hex << TLIBCErrGet();
    TARVGroupDBClose(db);

    // A missing user and "nobody" drop out of the member list.
    EXPECT_EQ(Value(CachePath(".name.3827"), K("STAFF")), K("staff:x:1000:u1"));
    EXPECT_EQ(Value(CachePath(".name.3827"), K("USERS")), K("users:x:100:u1,u2"));
    EXPECT_EQ(Value(CachePath(".name.3827"), K("MEDIA")), K("media:x:2000:"));
    EXPECT_EQ(Value(CachePath(".name.3827"), K("ROOT")), K("root:x:0:"));
    // The directory group's source line is just "g1@dir:x", with no gid, so it is stored with -1
    // and no members.
    EXPECT_EQ(Value(CachePath(".name.3827"), K("G1@DIR")), K("g1@dir:x:-1:"));
    // Gids are padded to 16 digits as keys: 1000 becomes 0000000000001000. The value is the
    // upper-case key of the name file, so a lookup by gid takes a second step there.
    EXPECT_EQ(Value(CachePath(".id.3827"), K("0000000000001000")), K("STAFF"));
    EXPECT_EQ(Value(CachePath(".id.3827"), K("0000000000000000")), K("ROOT"));
    EXPECT_EQ(Value(CachePath(".desc.3827"), K("USERS")), K("users:Every user"));
    // The last line, without a newline, still reads back as a terminated text.
    EXPECT_EQ(Value(CachePath(".desc.3827"), K("STAFF")), K("staff:The staff"));
    // A description line without a colon is only logged and skipped, while a bad line in
    // "/etc/group" fails the whole build.
    EXPECT_EQ(Value(CachePath(".desc.3827"), K("NOCOLON")), "<absent>");
    EXPECT_TRUE(tarvtest::SyslogContains("/etc/group_desc format error, group name = nocolon"));
    // The marker line supplies this number; the largest gid in the file is only 2000.
    EXPECT_EQ(CurrentGid(), 70000);

    // The stored name, as the share reader and the list expansion ask for it.
    db = TARVGroupDBOpen();
    ASSERT_NE(db, nullptr);
    char name[64];
    // The length leaves out the terminator. The lookup goes by the upper-case key and hands back
    // the spelling from the source file.
    EXPECT_EQ(TARVGroupDBCheckExists(db, "STAFF", 5, name, sizeof name), 1);
    EXPECT_STREQ(name, "staff");
    TARVGroupDBClose(db);
}

TEST_F(GroupDb, BadGroupLinesFailTheBuildAndLeaveNoRebuildFiles)
{
    // The rows have an empty gid, a gid that is no number, and a nested group. A valid line is
    // written before each, so the build fails after it has already taken in one group.
    struct Case {
        const char *line;
        int code;  // 0: any
    } cases[] = {
        {"bad:x::\n", TLIB_ERR_BAD_FORMAT},
        {"bad:x:abc:\n", TLIB_ERR_BAD_FORMAT},
        {"bad:x:1200:u1,@x\n", 0},  // a group inside a group
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        tarvtest::WriteFile("/etc/group", std::string("users:x:100:u1\n") + c.line);
        TARVGROUPDB *db = nullptr;
        EXPECT_EQ(TARVGroupDBOpenFile(&db, "/tmp/groupbuild"), -1);
        EXPECT_EQ(db, nullptr);
        if (c.code != 0) {
            EXPECT_EQ(TLIBCErrGet(), c.code);
        }
        EXPECT_EQ(TARVGroupDBRebuild(), -1);
        EXPECT_TRUE(NoRebuildFilesLeft());
        // The valid first line must not end up in a partial cache either.
        EXPECT_FALSE(tarvtest::Exists(CachePath(".name.3827")));
    }
    // A gid of "0" is root's group and builds.
    tarvtest::WriteFile("/etc/group", "wheel:x:0:u1\n");
    EXPECT_EQ(TARVGroupDBRebuild(), 0);
    EXPECT_EQ(Value(CachePath(".id.3827"), K("0000000000000000")), K("WHEEL"));
}

TEST_F(GroupDb, LastGidComesFromTheMarkerOnlyInItsRange)
{
    // A marker of 1000 lies below the gid 2000 in use and is ignored. As staff (1000) follows
    // media (2000) in the file, taking the last gid instead of the largest would give 1000 and
    // fail.
    struct Case {
        const char *marker;
        int32_t expected;
    } cases[] = {
        {"#$_@GID__INDEX@_$70000$\n", 70000},
        {"#$_@GID__INDEX@_$1000$\n", 2000},  // the fixture's largest gid
        {"", 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.marker);
        tarvtest::WriteFile("/etc/group", std::string("root:x:0:\n") + c.marker + "media:x:2000:\nstaff:x:1000:\n");
        ASSERT_EQ(TARVGroupDBRebuild(), 0) << std::hex << TLIBCErrGet();
        EXPECT_EQ(CurrentGid(), c.expected);
    }
}

TEST_F(GroupDb, ChangedSourceRebuildsAllFilesAndOtherHoldersReopen)
{
    // A change to either source alone must replace all three files, not just the one built from
    // it.
    for (const char *source : {"/etc/group", "/etc/group_desc"}) {
        SCOPED_TRACE(source);
        TARVGROUPDB *held = TARVGroupDBOpen();
        ASSERT_NE(held, nullptr);
        // Inode numbers tell a new file from one rewritten in place. The handle kept open holds on
        // to the old files, so their numbers cannot be given to the new ones.
        ino_t before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = accounts::Inode(CachePath(groups::kSuffixes[i]));
        // The fixture dates its sources 1000 seconds back, so this changes the time without
        // changing the content.
        accounts::SetMtime(source, time(nullptr) - 10);

        // Another process opens and finds the cache stale.
        const pid_t child = fork();
        if (child == 0) {
            TARVGROUPDB *db = TARVGroupDBOpen();
            _exit(db != nullptr ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(status, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(accounts::Inode(CachePath(groups::kSuffixes[i])), before[i]) << groups::kSuffixes[i];

        // This process's handle still reads the replaced files until its next check.
        EXPECT_EQ(TARVGroupDBCheckAndRebuild(&held), 1);
        EXPECT_EQ(TARVGroupDBCheckAndRebuild(&held), 0);
        char name[64];
        EXPECT_EQ(TARVGroupDBCheckExists(held, "USERS", 5, name, sizeof name), 1);
        TARVGroupDBClose(held);
    }
}

TEST_F(GroupDb, RebuildUnderAnotherEffectiveUidLeavesRootsCacheAndAReadOnlyHandle)
{
    // The uid is switched in a child so that the checks below still run as root. Each exit code
    // from 10 to 13 stands for one failed step.
    const pid_t child = fork();
    if (child == 0) {
        if (seteuid(1026) != 0)
            _exit(10);
        TARVGROUPDB *db = TARVGroupDBOpen();
        if (db == nullptr)
            _exit(11);
        // Opening may have to build root's files, but the caller must get its own effective uid
        // back.
        if (geteuid() != 1026)
            _exit(12);
        // The reader's handle never writes the cache.
        const char v[] = "x";
        // The length 5 counts the terminating zero. The write has to fail, and the parent checks
        // afterwards that no such record exists.
        if (TLIBCBdbSet(db->pDb[TARV_GROUP_DB_NAME], "EVIL", 5, v, sizeof v) == 0)
            _exit(13);
        TARVGroupDBClose(db);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char *suffix : groups::kSuffixes) {
        struct stat st{};
        ASSERT_EQ(lstat(CachePath(suffix).c_str(), &st), 0) << suffix;
        // Root must own the files even though the open that built them ran under uid 1026.
        EXPECT_EQ(st.st_uid, 0u) << suffix;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << suffix;
    }
    EXPECT_EQ(Value(CachePath(".name.3827"), K("EVIL")), "<absent>");
}

TEST_F(GroupDb, UntrustedCacheFilesAreReplacedNeverUsed)
{
    // Builds a good cache first, so that only the two names replaced below give a reason to
    // rebuild.
    TARVGROUPDB *db = TARVGroupDBOpen();
    ASSERT_NE(db, nullptr);
    TARVGroupDBClose(db);
    // A file of another owner at one name, a link to a file of root's at another.
    const std::string name = CachePath(".name.3827");
    const std::string desc = CachePath(".desc.3827");
    tarvtest::WriteFile("/tmp/victim", "keep");
    unlink(name.c_str());
    tarvtest::WriteFile(name, "planted", 0644, 1026, 100);
    unlink(desc.c_str());
    ASSERT_EQ(symlink("/tmp/victim", desc.c_str()), 0);

    db = TARVGroupDBOpen();
    ASSERT_NE(db, nullptr) << std::hex << TLIBCErrGet();
    char stored[64];
    EXPECT_EQ(TARVGroupDBCheckExists(db, "STAFF", 5, stored, sizeof stored), 1);
    TARVGroupDBClose(db);
    struct stat st{};
    // lstat looks at the name itself. stat would follow a link left at the description's name and
    // report the regular file behind it.
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    ASSERT_EQ(lstat(desc.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The link must have been replaced, not written through: its target keeps its content.
    EXPECT_EQ(tarvtest::ReadFile("/tmp/victim"), "keep");
}

}  // namespace
