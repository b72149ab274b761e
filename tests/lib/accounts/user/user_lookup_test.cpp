/*
 * Looks accounts up by name and by uid, reads Samba hashes, checks expiry days and expands share
 * access lists, with the error code expected for each kind of failure. The lookups run on account
 * files written by SetUp and on the cache that the first lookup builds from them. UserListExpand
 * adds two open databases, a small group one made by hand and the user one, which Expand() hands
 * to the call under test. UserRecord and UserExpiry need no account files and so use no fixture.
 */
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "account_fixture.h"
#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv/lock.h"
#include "tarv/user.h"
#include "tarv/wins.h"
#include "tarv_test.h"

namespace {

using accounts::CachePath;
using accounts::K;

// Frees the record when the scope ends, also when an ASSERT leaves the test early. Each lookup
// gets its own, since a second result stored in p would lose the first.
struct UserPtr {
    TARVUSER *p = nullptr;
    ~UserPtr() { TARVUserFree(p); }
};

class UserLookup : public ::testing::Test {
protected:
    void SetUp() override { accounts::Write(); }
};

TEST_F(UserLookup, LocalUserComesFromTheCacheWithItsMiscLine)
{
    UserPtr u;
    // Asked for as U1 and returned as u1: the lookup ignores case and hands back the stored
    // spelling.
    ASSERT_EQ(TARVUserGet("U1", &u.p), 0) << std::hex << TLIBCErrGet();
    EXPECT_STREQ(u.p->szName, "u1");
    EXPECT_STREQ(u.p->szPasswd, "$1$salt$u1hash");
    EXPECT_EQ(u.p->uid, 1026u);
    EXPECT_EQ(u.p->gid, 100u);
    EXPECT_STREQ(u.p->szGecos, "a:b");
    EXPECT_STREQ(u.p->szHome, "/var/services/homes/u1");
    EXPECT_EQ(u.p->miscNumber, 5);
    EXPECT_STREQ(u.p->szMiscText, "txt");
    EXPECT_EQ(u.p->expireDay, -1);
    EXPECT_EQ(u.p->nameClass, TARV_USER_NAME_CLASS_LOCAL);

    UserPtr none;
    EXPECT_EQ(TARVUserGet("noshadow", &none.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_USER_NOT_FOUND);
}

TEST_F(UserLookup, EachNameClassHasOneSourceOnly)
{
    // A domain name never opens the cache (nothing is built for it).
    UserPtr d;
    EXPECT_EQ(TARVUserGet("DOM\\alice", &d.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_USER_NOT_FOUND);
    EXPECT_FALSE(tarvtest::Exists(CachePath(".name.3827")));

    // A local name missing from the cache is not looked for in the system files.
    UserPtr first;
    ASSERT_EQ(TARVUserGet("u2", &first.p), 0);
    // The old mtime is put back after the write, so the cache still looks current. Otherwise the
    // next lookup would rebuild it and find the new line, and the test would show nothing.
    const time_t mtime = accounts::Mtime("/etc/passwd");
    tarvtest::WriteFile("/etc/passwd", std::string(accounts::kPasswd) + "late:x:1040:100::/home/late:/bin/sh\n");
    accounts::SetMtime("/etc/passwd", mtime);
    UserPtr late;
    EXPECT_EQ(TARVUserGet("late", &late.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_USER_NOT_FOUND);
    // The system's own lookups do know it.
    UserPtr nss;
    ASSERT_EQ(UserGetByNss("late", &nss.p), 0);
    EXPECT_EQ(nss.p->uid, 1040u);
}

TEST_F(UserLookup, ByUidFallsBackToTheSystemFiles)
{
    tarvtest::RemoveAll("/etc/tarvuser.conf");  // the cache cannot be built
    UserPtr root;
    // A cache that cannot be opened does not end this lookup; the uid is then resolved from the
    // system files. That differs from a name missing from an existing cache, which is simply not
    // found.
    ASSERT_EQ(TARVUserGetByUID(0, &root.p), 0);
    EXPECT_STREQ(root.p->szName, "root");
    EXPECT_STREQ(root.p->szPasswd, "!");
    EXPECT_FALSE(tarvtest::Exists(CachePath(".name.3827")));
}

TEST_F(UserLookup, ProcessWithDroppedEuidReadsNoHashAndChangesNoCacheFile)
{
    UserPtr warm;
    // This lookup builds the cache as root, so the child finds it complete and has no reason to
    // build one.
    ASSERT_EQ(TARVUserGet("u1", &warm.p), 0);
    struct Snapshot {
        struct stat st;
        std::string content;
    } before[6];
    for (int i = 0; i < 6; ++i) {
        lstat(CachePath(accounts::kSuffixes[i]).c_str(), &before[i].st);
        before[i].content = tarvtest::ReadFile(CachePath(accounts::kSuffixes[i]));
    }
    // The child answers through its exit status: 20 if the lock or the switch of user failed, 21
    // for a wrong lookup result, 22 if the hashes were handed out, 23 if they were refused with
    // another error.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The lock files are root's alone: taken before the switch, the lock lets the
        // child reach the cache files themselves.
        if (TLIBCFileLock(TLIB_LOCK_PW | LOCK_SH | LOCK_NB, 5) != 0 || seteuid(1026) != 0)
            _exit(20);
        TARVUSER *u = nullptr;
        // The lookup itself must still work without root's rights; the hash it may not read comes
        // back as an empty string and not as a failure.
        if (TARVUserGetByUID(geteuid(), &u) != 0 || strcmp(u->szName, "u1") != 0 || u->szPasswd[0] != '\0')
            _exit(21);
        TARVUserFree(u);
        char lm[33], nt[33];
        if (TARVUserSmbHashGet("u1", lm, sizeof lm, nt, sizeof nt) != -1)
            _exit(22);
        _exit(TLIBCErrGet() == TLIB_ERR_PERMISSION ? 0 : 23);
    }
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(accounts::kSuffixes[i]);
        struct stat st{};
        ASSERT_EQ(lstat(CachePath(accounts::kSuffixes[i]).c_str(), &st), 0);
        // The same inode, mode and content together rule out a replaced file as well as one
        // changed in place.
        EXPECT_EQ(st.st_ino, before[i].st.st_ino);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode, before[i].st.st_mode);
        EXPECT_EQ(tarvtest::ReadFile(CachePath(accounts::kSuffixes[i])), before[i].content);
    }
}

TEST_F(UserLookup, SmbHashes)
{
    // A hash is 32 hex digits, so 33 bytes hold it with its terminator. The call below that passes
    // 32 must be refused, not given a cut-off hash.
    char lm[33], nt[33];
    ASSERT_EQ(TARVUserSmbHashGet("U1", lm, sizeof lm, nt, sizeof nt), 0);
    EXPECT_STREQ(lm, accounts::kSmbHashLm);
    EXPECT_STREQ(nt, accounts::kSmbHashNt);
    EXPECT_EQ(TARVUserSmbHashGet("u1", lm, 32, nt, sizeof nt), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVUserSmbHashGet("u2", lm, sizeof lm, nt, sizeof nt), -1);  // six fields
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_FORMAT);
    EXPECT_EQ(TARVUserSmbHashGet("u9", lm, sizeof lm, nt, sizeof nt), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_USER_NOT_FOUND);
    // Failed calls may log what they met, so the messages are searched for the hash as well.
    for (const auto &line : tarvtest::SyslogMessages())
        EXPECT_EQ(line.find(accounts::kSmbHashNt), std::string::npos) << line;
}

TEST(UserRecord, RefillWithItsOwnStringIsRefused)
{
    TARVUSER *u = nullptr;
    // With u null the call allocates a record, and later calls refill it. Strings passed as null,
    // here the password and the misc text, are stored as empty strings, so readers need no null
    // check.
    ASSERT_EQ(TARVUserAlloc(&u, "alice", nullptr, 1, 2, "desc", "/home/a", "/bin/sh", -1, 0, nullptr), 0);
    EXPECT_STREQ(u->szPasswd, "");
    EXPECT_STREQ(u->szMiscText, "");
    // szName lies in the very record to be refilled, so filling it would overwrite or move the
    // input while it is being read. The refusal must leave the record usable for the next call.
    EXPECT_EQ(TARVUserAlloc(&u, u->szName, "x", 1, 2, nullptr, nullptr, nullptr, -1, 0, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    ASSERT_EQ(TARVUserAlloc(&u, "DOM\\a-much-longer-name-than-before", "hash", 3, 4, nullptr, nullptr, nullptr, 9,
                            1, "m"),
              0);
    EXPECT_STREQ(u->szName, "DOM\\a-much-longer-name-than-before");
    EXPECT_EQ(u->nameClass, TARV_USER_NAME_CLASS_DOMAIN);
    EXPECT_STREQ(u->szMiscText, "m");
    // The longer name needs more room than the first filling did. This is a lower bound for the
    // struct plus its strings, not the exact size.
    EXPECT_GE(static_cast<size_t>(u->cbAlloc), sizeof(TARVUSER) + strlen(u->szName) + 7);
    TARVUserFree(u);
}

TEST(UserExpiry, DaysEndAtLocalMidnight)
{
    tarvtest::WriteFile("/etc/TZ", "CST-8\n");  // UTC+8
    // The offset is added before the division so that the day changes at local midnight. At 20:00
    // UTC on day 0 this gives (72000 + 28800) / 86400 = 1, as it is already 04:00 of day 1 there.
    const int64_t today = (static_cast<int64_t>(time(nullptr)) + 8 * 3600) / 86400;
    // Day -1 stands for no expiry. The expiry day itself still counts as valid, so today gives 0
    // and yesterday gives 1.
    struct Case {
        int64_t day;
        int expired;
    } cases[] = {{-1, 0}, {today - 1, 1}, {today, 0}, {today + 1, 0}, {30000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(TARVUserCheckExpired(static_cast<int>(c.day)), c.expired);
    }
    EXPECT_STREQ(getenv("TZ"), "CST-8");
    EXPECT_FALSE(tarvtest::SyslogContains("Failed to set environment variable: TZ"));

    // Without the final newline the call logs that it could not set TZ, yet it still answers. Two
    // days back leaves a margin, so the result does not hang on the time zone in force.
    tarvtest::WriteFile("/etc/TZ", "CST-8");
    EXPECT_EQ(TARVUserCheckExpired(static_cast<int>(today - 2)), 1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to set environment variable: TZ"));
}

// The expansion of share access lists.
class UserListExpand : public UserLookup {
protected:
    void SetUp() override
    {
        // The account files must be there first, because TARVUserDBOpen below builds the cache
        // from them.
        UserLookup::SetUp();
        group_.pDb[TARV_GROUP_DB_NAME] = TLIBCBdbOpen("/tmp/group.name", O_RDWR | O_CREAT, 0);
        ASSERT_NE(group_.pDb[TARV_GROUP_DB_NAME], nullptr);
        // Keys and values are stored with their terminating zero, hence 5 + 1 and 14 + 1 bytes.
        // The key is the group name in upper case.
        ASSERT_EQ(TLIBCBdbSet(group_.pDb[TARV_GROUP_DB_NAME], "USERS", 6, "users:x:100:u1", 15), 0);
        users_ = TARVUserDBOpen();
        ASSERT_NE(users_, nullptr);
    }
    void TearDown() override
    {
        TARVUserDBClose(users_);
        TLIBCBdbClose(group_.pDb[TARV_GROUP_DB_NAME]);
    }
    std::string Expand(const char *list, int *rc = nullptr)
    {
        char *out = nullptr;
        int cb = 0;
        const int r = TARVUserGetValidUserList2(list, &out, &cb, &group_, users_);
        if (rc != nullptr)
            *rc = r;
        // The marker keeps a failed call apart from a list that is validly empty. The result was
        // allocated by the call and is freed here.
        std::string s = r == 0 ? out : "<failed>";
        free(out);
        return s;
    }
    // Writes the settings of a machine joined to DOM. With samba false the file service is off,
    // and that is enough for domain names to be dropped from a list.
    static void Domain(bool samba)
    {
        tarvtest::WriteFile("/usr/tarv/etc/smb.conf", "[global]\n\tsecurity=ads\n\trealm=DOM.LOCAL\n\tworkgroup=DOM\n");
        tarvtest::WriteFile("/etc/tarvinfo.conf", std::string("ldapbinded=\"yes\"\nrunsamba=\"") +
                                                      (samba ? "yes" : "no") + "\"\n");
    }

    TARVGROUPDB group_{};
    TARVUSERDB *users_ = nullptr;
};

TEST_F(UserListExpand, KeepsExistingNamesOnceInStoredCase)
{
    // Traced: nobody is left out, u1 is kept, U1 is the same user again, @users is found in the
    // group database and keeps its mark, and missing is unknown.
    EXPECT_EQ(Expand("nobody,u1,U1,@users,missing"), "u1,@users");
    EXPECT_EQ(Expand("NOBODY,,@nogroup"), "");
    int rc = 0;
    char *out = nullptr;
    int cb = 0;
    // The list names a group but no group database is passed, so the call fails instead of
    // dropping the entry.
    EXPECT_EQ(TARVUserGetValidUserList2("u1,@g", &out, &cb, nullptr, users_), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_FORMAT);
    free(out);
    (void)rc;

    // This variant takes a null-terminated array and no open databases. The order of first
    // appearance is kept, so u2 stays ahead of u1.
    const char *names[] = {"u2", "U1", "u1", nullptr};
    ASSERT_EQ(TARVUserGetValidUserList(names, &out, &cb), 0);
    EXPECT_STREQ(out, "u2,u1");
    free(out);
}

TEST_F(UserListExpand, DomainUsersNeedMembershipAndAFreshList)
{
    // Not a member with the file service on: dropped.
    Domain(false);
    EXPECT_EQ(Expand("DOM\\alice,u1"), "u1");
    Domain(true);
    // No expiry record yet: kept as written.
    EXPECT_EQ(Expand("DOM\\alice,u1"), "DOM\\alice,u1");

    sqlite3 *sql = nullptr;
    // The stored spelling Dom\Alice differs from the one asked for below, so the expected result
    // can come from this table alone.
    ASSERT_EQ(sqlite3_open(TARV_WIN_DOMAIN_USER_DB, &sql), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(sql,
                           "CREATE TABLE 'DOM'(Id INTEGER PRIMARY KEY,Name VARCHAR(20) COLLATE NOCASE);"
                           "INSERT INTO 'DOM' ('Id', 'Name') VALUES (null, 'Dom\\Alice');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(sql);
    // The handle is closed before the cache file is changed and opened anew afterwards, so the
    // expansion sees the added record.
    TARVUserDBClose(users_);
    TLIBBDB *name = TLIBCBdbOpen(CachePath(".name.3827").c_str(), O_RDWR, 0);
    ASSERT_NE(name, nullptr);
    const auto now = static_cast<uint32_t>(time(nullptr));
    // The time is stored as four bytes, lowest first, whatever the byte order of the machine.
    const unsigned char le[4] = {static_cast<unsigned char>(now), static_cast<unsigned char>(now >> 8),
                                 static_cast<unsigned char>(now >> 16), static_cast<unsigned char>(now >> 24)};
    ASSERT_EQ(TLIBCBdbSet(name, TARV_WIN_BDB_KEY_EXPIRE, TARV_WIN_BDB_KEY_EXPIRE_LEN, le, 4), 0);
    TLIBCBdbClose(name);
    users_ = TARVUserDBOpen();
    ASSERT_NE(users_, nullptr);
    // The record just written makes the domain list count as fresh, so names are now checked
    // against it: alice comes back in stored form, bob is not in the table and is dropped.
    EXPECT_EQ(Expand("dom\\ALICE,DOM\\bob,u1"), "Dom\\Alice,u1");
}

TEST_F(UserListExpand, RealNameOfEachClass)
{
    Domain(true);
    char buf[64];
    EXPECT_EQ(USERGetRealUsername("U1@DIR", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "u1@dir");
    EXPECT_EQ(USERGetRealUsername("gone", buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "");
    // Without the domain database there is no stored form, and none is created.
    EXPECT_EQ(USERGetRealUsername("DOM\\alice", buf, sizeof buf), -1);
    EXPECT_FALSE(tarvtest::Exists(TARV_WIN_DOMAIN_USER_DB));
    char tiny[2];
    // U1 needs three bytes with its terminator and the buffer has two, so the answer is 0 and not
    // a shortened name.
    EXPECT_EQ(TARVUserDBCheckExists(users_, "U1", 2, tiny, sizeof tiny), 0);
}

}  // namespace
