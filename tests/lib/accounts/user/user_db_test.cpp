/*
 * Builds the user cache from account files and checks what its six files hold, what makes them go
 * stale, and what a disturbed or failed build leaves behind. SetUp writes the account files before
 * each test. Open() then goes through TARVUserDBOpen, which builds the cache when needed, and the
 * stored records are read straight from the cache files with Value and K. Tests that need a
 * build's return value and error code call TARVUserDBRebuild or TARVUserDBBuild themselves.
 * Temporary names contain the process id, so tests that plant or look for such files work them out
 * with getpid().
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "account_fixture.h"
#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/user.h"
#include "tarv_test.h"

namespace {

using accounts::CachePath;
using accounts::K;
using accounts::Value;

class UserDb : public ::testing::Test {
protected:
    void SetUp() override { accounts::Write(); }

    // Opens the cache as a reader does, building it when needed.
    static void Open()
    {
        TARVUSERDB *db = TARVUserDBOpen();
        // A fatal failure here returns from Open() alone; the calling test runs on, and its own
        // checks then meet whatever cache is there.
        ASSERT_NE(db, nullptr) << std::hex << TLIBCErrGet();
        TARVUserDBClose(db);
    }
};

TEST_F(UserDb, BuildStoresEverySourceAsItsReadersExpect)
{
    Open();
    EXPECT_EQ(Value(CachePath(".name.3827"), K("ROOT")), K("root:x:0:0:root:/root:/bin/sh"));
    // A uid key is the decimal number padded with zeros to sixteen digits, so 1026 becomes
    // 0000000000001026. The value is the upper-case name, which is in turn the key into the name
    // file.
    EXPECT_EQ(Value(CachePath(".uid.3827"), K("0000000000000000")), K("ROOT"));
    EXPECT_EQ(Value(CachePath(".uid.3827"), K("0000000000001026")), K("U1"));
    // The directory user is named as read, with no account data of its own.
    EXPECT_EQ(Value(CachePath(".name.3827"), K("U1@DIR")), K("u1@dir:x:-1:-1:::"));
    // A last line without a newline is stored whole, like every other line.
    EXPECT_EQ(Value(CachePath(".misc.3827"), K("U2")), K("u2:7:last"));
    EXPECT_EQ(Value(CachePath(".shadow.3827"), K("U1")), K("u1:$1$salt$u1hash:19000:0:99999:7:::"));

    // This key goes in without K(), unlike the account keys, and its value is a raw four-byte
    // integer and not text. The size is therefore checked before the bytes are copied.
    const std::string current = Value(CachePath(".uid.3827"), "#CURRENT_UID");
    ASSERT_EQ(current.size(), 4u);
    int32_t uid;
    memcpy(&uid, current.data(), 4);
    EXPECT_EQ(uid, 1500);

    const std::string packed = Value(CachePath(".appprivilege.3827"), K("APP"));
    // Unpacking needs the stored length and allocates a list that the test must free. The second
    // item contains a colon, so a count of two shows that it was not split there.
    TLIBSZLIST *privs = TLIBCListDBUnpack(packed.data(), static_cast<int>(packed.size()));
    ASSERT_NE(privs, nullptr);
    ASSERT_EQ(privs->nItem, 2);
    EXPECT_STREQ(TLIBCSzListGet(privs, 0), "a");
    EXPECT_STREQ(TLIBCSzListGet(privs, 1), "b:c");
    TLIBCSzListFree(privs);
    EXPECT_TRUE(tarvtest::StandIn("/usr/tarv/bin/tarvlogset1").Calls().empty());
}

TEST_F(UserDb, LastUidComesFromTheMarkerOnlyInItsRange)
{
    // A marker of 1500 is used as it stands. One of 6000 lies outside the accepted range and
    // counts as no marker, so the highest uid among the accounts is stored instead.
    struct Case {
        const char *tarvuser;
        int32_t expected;
    } cases[] = {
        {"x\n#$_@UID__INDEX@_$1500$\n", 1500},
        {"x\n#$_@UID__INDEX@_$6000$\n", 65534},  // the largest uid of the fixture
        {"x\n", 65534},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tarvuser);
        tarvtest::WriteFile("/etc/tarvuser.conf", c.tarvuser);
        ASSERT_EQ(TARVUserDBRebuild(), 0);
        const std::string current = Value(CachePath(".uid.3827"), "#CURRENT_UID");
        ASSERT_EQ(current.size(), 4u);
        int32_t uid;
        memcpy(&uid, current.data(), 4);
        EXPECT_EQ(uid, c.expected);
    }
}

TEST_F(UserDb, BadUidFieldFailsTheBuild)
{
    // Each line is appended to a valid passwd file, so the uid field alone can fail the build: it
    // is empty in the first line and not a number in the second.
    for (const char *line : {"bad:x::100::/:/bin/sh\n", "bad:x:abc:100::/:/bin/sh\n"}) {
        SCOPED_TRACE(line);
        tarvtest::WriteFile("/etc/passwd", std::string(accounts::kPasswd) + line);
        TARVUSERDB *db = nullptr;
        // Opening and building are separate steps here, so the failure can be pinned on the build.
        // UserDBOpenFiles answers 1 for success, not 0, and the handle must be closed even after
        // the failed build.
        ASSERT_EQ(UserDBOpenFiles(&db, "/tmp/build"), 1);
        EXPECT_EQ(TARVUserDBBuild(db), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_FORMAT);
        TARVUserDBClose(db);
    }
}

TEST_F(UserDb, FailedDirectoryStepIsReportedAndTheBuildGoesOn)
{
    tarvtest::RemoveAll("/usr/tarv/etc/private/ldap_user");
    Open();
    EXPECT_EQ(tarvtest::StandIn("/usr/tarv/bin/tarvlogset1").CommandLines(),
              std::vector<std::string>{"sys err 0x1180050A"});
    EXPECT_EQ(Value(CachePath(".name.3827"), K("U1")).substr(0, 3), "u1:");
}

TEST_F(UserDb, ChangedShadowRebuildsAllFilesAndHoldersReopen)
{
    Open();
    // A handle held by another process since before the change.
    int toChild[2], toParent[2];
    // The two pipes fix the order: the child reports 'o' once it holds a handle, then blocks until
    // the parent sends 'g', which happens after the rebuild.
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        TARVUSERDB *db = TARVUserDBOpen();
        char c = db != nullptr ? 'o' : 'x';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        // The call takes the address of the handle because it may put a reopened one in its place;
        // the handle closed next is the one left in db.
        const int rc = TARVUserDBCheckAndRebuild(&db);
        TARVUserDBClose(db);
        // gtest checks in the child would not reach the parent, so the exit status carries the
        // result: 0 for the expected 1, otherwise 10 + rc, so that 0 shows as 10 and -1 as 9.
        _exit(rc == 1 ? 0 : 10 + rc);
    }
    char c;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'o');

    std::string oldNames[6];
    ino_t before[6];
    for (int i = 0; i < 6; ++i) {
        // The extra hard link keeps the old file readable after the rebuild replaces it. It also
        // keeps its inode in use, so a new file cannot get the same number and pass for the old
        // one.
        oldNames[i] = std::string("/tmp/old") + accounts::kSuffixes[i];
        ASSERT_EQ(link(CachePath(accounts::kSuffixes[i]).c_str(), oldNames[i].c_str()), 0);
        before[i] = accounts::Inode(CachePath(accounts::kSuffixes[i]));
    }
    // The content stays as it was; a moved mtime alone must make the cache stale.
    accounts::SetMtime("/etc/shadow", time(nullptr) - 10);
    Open();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(accounts::kSuffixes[i]);
        EXPECT_NE(accounts::Inode(CachePath(accounts::kSuffixes[i])), before[i]);
        // The replaced file carries a mark by which a process that still has it open can tell that
        // it must reopen.
        TLIBBDB *old = TLIBCBdbOpen(oldNames[i].c_str(), O_RDONLY, 0);
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(TLIBCBdbDeprecatedGet(old), 1);
        TLIBCBdbClose(old);
    }
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    int status;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(UserDb, SambaPasswordChangeRebuildsNothingButAMissingFileDoes)
{
    Open();
    // A rebuild puts new files in place, so an unchanged inode number shows that none took place.
    const ino_t name = accounts::Inode(CachePath(".name.3827"));
    accounts::SetMtime("/usr/tarv/etc/private/smbpasswd", time(nullptr) - 10);
    Open();
    EXPECT_EQ(accounts::Inode(CachePath(".name.3827")), name);

    // One missing file is enough to rebuild the set, which is why the name file is replaced as
    // well.
    ASSERT_EQ(unlink(CachePath(".misc.3827").c_str()), 0);
    Open();
    EXPECT_TRUE(tarvtest::Exists(CachePath(".misc.3827")));
    EXPECT_NE(accounts::Inode(CachePath(".name.3827")), name);
}

TEST_F(UserDb, HashFilesAreRootsAlone)
{
    Open();
    for (const char *suffix : accounts::kSuffixes) {
        SCOPED_TRACE(suffix);
        struct stat st{};
        ASSERT_EQ(lstat(CachePath(suffix).c_str(), &st), 0);
        // These two hold password hashes, so root alone may read them; the other four are readable
        // by everyone.
        const bool secret = strcmp(suffix, ".shadow.3827") == 0 || strcmp(suffix, ".smb.3827") == 0;
        EXPECT_EQ(st.st_mode & 07777, secret ? 0600u : 0644u);
        EXPECT_EQ(st.st_uid, 0u);
    }
}

TEST_F(UserDb, PlantedLinksAreNeverFollowed)
{
    const std::string target = "/tmp/precious";
    tarvtest::WriteFile(target, "keep me");
    const std::string atCache = CachePath(".shadow.3827");
    // Open() builds in this very process, so its temporary name can be worked out beforehand and a
    // link planted there as well as at the final path.
    const std::string atRebuild = "/tmp/.db.user.tmp." + std::to_string(getpid()) + ".smb.3827";
    ASSERT_EQ(symlink(target.c_str(), atCache.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), atRebuild.c_str()), 0);
    Open();
    EXPECT_EQ(tarvtest::ReadFile(target), "keep me");
    struct stat st{};
    ASSERT_EQ(lstat(atCache.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_FALSE(tarvtest::Exists(atRebuild));
    EXPECT_EQ(Value(atCache, K("U1")).substr(0, 3), "u1:");
}

TEST_F(UserDb, LeftoverRebuildFileIsNeverRenamedIntoPlaceUnbuilt)
{
    const std::string leftover = "/tmp/.db.user.tmp." + std::to_string(getpid()) + ".name.3827";
    // The leftover is a valid database, so a build that reused it would succeed and carry the
    // extra record along. The lengths count the terminating zero: 7 + 1 for the key, 1 + 1 for the
    // value.
    TLIBBDB *planted = TLIBCBdbOpen(leftover.c_str(), O_RDWR | O_CREAT, 0);
    ASSERT_NE(planted, nullptr);
    ASSERT_EQ(TLIBCBdbSet(planted, "PLANTED", 8, "x", 2), 0);
    TLIBCBdbClose(planted);
    Open();
    EXPECT_EQ(Value(CachePath(".name.3827"), K("PLANTED")), "<absent>");
    EXPECT_EQ(Value(CachePath(".name.3827"), K("U2")).substr(0, 3), "u2:");
}

TEST_F(UserDb, FailedRebuildLeavesNoTemporaryFilesAndTheOldCache)
{
    Open();
    const ino_t name = accounts::Inode(CachePath(".name.3827"));
    // With one source gone the rebuild cannot finish. The inode check below shows that the old
    // name file was not replaced.
    tarvtest::RemoveAll("/etc/tarvappprivilege.conf");
    EXPECT_EQ(TARVUserDBRebuild(), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_EQ(accounts::Inode(CachePath(".name.3827")), name);
    for (const char *suffix : accounts::kSuffixes)
        EXPECT_FALSE(tarvtest::Exists("/tmp/.db.user.tmp." + std::to_string(getpid()) + suffix)) << suffix;
}

}  // namespace
