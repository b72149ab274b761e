/*
 * Checks what the domain queries answer about smb.conf, cached user lists and user databases. Each
 * test first writes the files or records it needs, then calls the query and compares the result,
 * often with the error code left behind. Fixtures are at fixed paths, so a test has to set what it
 * reads and not count on what another left. The age checks work with times set relative to now.
 */
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/user.h"
#include "tarv/wins.h"
#include "tarv_test.h"

namespace {

void SetMtime(const char *path, time_t t)
{
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path, ts, 0);
}

TEST(WinsQuery, ModeNameAndServiceFlag)
{
    struct Case {
        const char *security;
        const char *name;
        int domain;
    } cases[] = {{"ads", "DOM.LOCAL", 1}, {"domain", "DOM", 1}, {"user", "DOM", 0}, {"ADS", "DOM", 0}};
    // Upper case is accepted for this switch, unlike for the security mode in the table above,
    // where "ADS" counts as no domain.
    tarvtest::WriteFile("/etc/tarvinfo.conf", "runsamba=\"YES\"\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.security);
        tarvtest::WriteFile(TARV_WIN_SMB_CONF, std::string("[global]\n\tsecurity=") + c.security +
                                                   "\n\trealm=DOM.LOCAL\n\tworkgroup=DOM\n");
        char name[8];
        int domain = -1, samba = -1;
        // Told that the buffer has 4 bytes, the query writes three characters and the terminator,
        // so "DOM.LOCAL" becomes "DOM" and the call still succeeds.
        ASSERT_EQ(WINIQuery1(name, 4, &domain, &samba), 0);
        EXPECT_EQ(std::string(name), std::string(c.name).substr(0, 3));  // cut to the buffer
        EXPECT_EQ(domain, c.domain);
        EXPECT_EQ(samba, 1);
    }
    // Without the key there is no mode to report, so the query fails and names the key in the log.
    tarvtest::WriteFile(TARV_WIN_SMB_CONF, "[global]\n\tworkgroup=DOM\n");
    char name[8];
    int domain;
    EXPECT_EQ(WINIQuery1(name, sizeof name, &domain, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("key [security] not found or error!!"));
    tarvtest::WriteFile("/etc/tarvinfo.conf", "runsamba=\"no\"\n");
    EXPECT_EQ(TARVWinSambaIsEnabled(), 0);
}

TEST(WinsLists, ListFileAgeBoundary)
{
    const char *path = "/usr/tarv/etc/private/domain_user";
    tarvtest::MakeDirs("/usr/tarv/etc/private");
    EXPECT_EQ(TARVWinListFileIsExpired(path), 1);
    tarvtest::WriteFile(path, "x\n");
    const time_t now = time(nullptr);
    // The limit lies between 290 and 301 seconds; the first age leaves some seconds for the test
    // itself to run. A time in the future counts as expired, as do a missing file and a null path.
    struct Case {
        time_t mtime;
        int expired;
    } cases[] = {{now - 290, 0}, {now - 301, 1}, {now + 3600, 1}};
    for (const Case &c : cases) {
        SetMtime(path, c.mtime);
        EXPECT_EQ(TARVWinListFileIsExpired(path), c.expired) << now - c.mtime;
    }
    EXPECT_EQ(TARVWinListFileIsExpired(nullptr), 1);
}

TEST(WinsLists, ExpiryRecordOfAUserDatabase)
{
    TLIBBDB *db = TLIBCBdbOpen("/tmp/users.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(TARVWinBdbIsNeedToRebuild(db), 1);  // no record
    // Stores the low 32 bits of the time, lowest byte first, whatever the byte order of the
    // machine: 0x01020304 is written as 04 03 02 01.
    auto put = [&](int64_t t) {
        const auto v = static_cast<uint32_t>(t);
        const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                     static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        return TLIBCBdbSet(db, TARV_WIN_BDB_KEY_EXPIRE, TARV_WIN_BDB_KEY_EXPIRE_LEN, le, 4);
    };
    ASSERT_EQ(put(time(nullptr) - 10), 0);
    EXPECT_EQ(TARVWinBdbIsNeedToRebuild(db), 0);
    ASSERT_EQ(put(time(nullptr) - 400), 0);
    EXPECT_EQ(TARVWinBdbIsNeedToRebuild(db), 1);
    // A null database needs no rebuild, the opposite of the null path of a list file, which counts
    // as expired.
    EXPECT_EQ(TARVWinBdbIsNeedToRebuild(nullptr), 0);

    // A record too short to hold a time fails with a code of its own, whatever an earlier
    // call left, gives nothing back and has the database rebuilt.
    for (int cb : {1, 3}) {
        SCOPED_TRACE(cb);
        ASSERT_EQ(TLIBCBdbSet(db, TARV_WIN_BDB_KEY_EXPIRE, TARV_WIN_BDB_KEY_EXPIRE_LEN, "\x01\x02\x03", cb), 0);
        void *value = nullptr;
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVWinBdbExpireTimeGet(db, &value), -1);
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_DB_FORMAT);
        TLIBCBdbFree(value);
        // Cleared again, so that the rebuild answer cannot lean on the code that the call before
        // has set.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVWinBdbIsNeedToRebuild(db), 1);
    }
    TLIBCBdbClose(db);
}

TEST(WinsLists, DomainUserLookupIgnoresCaseAndQuotesItsInput)
{
    sqlite3 *sql = nullptr;
    ASSERT_EQ(sqlite3_open("/tmp/domain_user.db", &sql), SQLITE_OK);
    // Each domain has a table of its own, and the names in it carry the domain. The NOCASE column
    // makes the match ignore case, while the caller gets the stored spelling back.
    ASSERT_EQ(sqlite3_exec(sql,
                           "CREATE TABLE 'DOM'(Id INTEGER PRIMARY KEY,Name VARCHAR(20) COLLATE NOCASE);"
                           "INSERT INTO 'DOM' ('Id', 'Name') VALUES (null, 'Dom\\Alice');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    char real[64];
    EXPECT_EQ(TARVWinDBCheckDomainUserExist(sql, "dom\\ALICE", real, sizeof real), 1);
    EXPECT_STREQ(real, "Dom\\Alice");
    EXPECT_EQ(TARVWinDBCheckDomainUserExist(sql, "alice", real, sizeof real), 0);
    // The quote must stay part of the name. Were it to end the string, the added condition would
    // hold for each row and Alice would be found.
    EXPECT_EQ(TARVWinDBCheckDomainUserExist(sql, "DOM\\bob' OR '1'='1", real, sizeof real), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_USER_NOT_FOUND);
    EXPECT_EQ(TARVWinDBCheckDomainUserExist(sql, "OTHER\\x", real, sizeof real), 0);  // no such table
    EXPECT_EQ(TARVWinDBCheckDomainUserExist(sql, "DOM\\x", real, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    sqlite3_close(sql);
}

}  // namespace
