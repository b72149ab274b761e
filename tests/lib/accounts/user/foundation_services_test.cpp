// The foundation as the accounts, services and scheduler code relies on it, where its own
// suites leave a reliance unchecked.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/lock.h"
#include "tarv/str.h"
#include "tarv_test.h"

namespace {

// The process that asks for the exclusive lock is itself the shared holder, so waiting could never
// succeed; the call has to fail at once instead of using up its 30 seconds.
TEST(FoundationServices, HeldSharedLockIsNeverUpgraded)
{
    ASSERT_EQ(TLIBCFileLock(0x10 | LOCK_SH | LOCK_NB, 5), 0);
    ASSERT_EQ(TLIBCFileLock(0x10 | LOCK_SH | LOCK_NB, 5), 0);  // counted
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TLIBCFileLock(0x10 | LOCK_EX | LOCK_NB, 30), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // not after the 30 s
    // Two shared locks were counted, so two unlocks are needed. The exclusive lock taken
    // afterwards shows that the count really reached zero.
    EXPECT_EQ(TLIBCFileUnlock(0x10), 0);
    EXPECT_EQ(TLIBCFileUnlock(0x10), 0);
    EXPECT_EQ(TLIBCFileLock(0x10 | LOCK_EX | LOCK_NB, 5), 0);
    EXPECT_EQ(TLIBCFileUnlock(0x10), 0);
}

TEST(FoundationServices, DecodeColonStopsAtALoneSemicolon)
{
    // A semicolon and comma stand for a colon, a doubled semicolon for one semicolon, and a
    // semicolon before anything else ends the text. So "a;,b;;c;d" gives a, colon, b, semicolon,
    // c, and then stops before d.
    struct Case {
        const char *in, *out;
    } cases[] = {{"b;,c", "b:c"}, {"a;;b", "a;b"}, {"a;,b;;c;d", "a:b;c"}, {"tail;", "tail"}};
    for (const Case &c : cases) {
        char buf[32];
        EXPECT_GE(TLIBCStrDecodeColon(c.in, buf, sizeof buf), 0) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

// The last argument counts only when the file is there but the key is not. A present key with
// another value gives 0 despite a default of 1, and so does a missing file.
TEST(FoundationServices, CheckKeyValueIgnoresCaseAndGivesTheDefaultWhenAbsent)
{
    tarvtest::WriteFile("/etc/tarvinfo.conf", "runha=\"YES\"\nrunsamba=no\n");
    EXPECT_EQ(TLIBCFileCheckKeyValue("/etc/tarvinfo.conf", "runha", "yes", 0), 1);
    EXPECT_EQ(TLIBCFileCheckKeyValue("/etc/tarvinfo.conf", "runsamba", "yes", 1), 0);
    EXPECT_EQ(TLIBCFileCheckKeyValue("/etc/tarvinfo.conf", "absent", "yes", 1), 1);
    EXPECT_EQ(TLIBCFileCheckKeyValue("/etc/tarvinfo.conf", "absent", "yes", 0), 0);
    EXPECT_EQ(TLIBCFileCheckKeyValue("/etc/no-such.conf", "runha", "yes", 1), 0);
}

TEST(FoundationServices, PackedListKeyIsUpperCasedWithoutPrefix)
{
    TLIBBDB *db = TLIBCBdbOpen("/tmp/lists.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    TLIBSZLIST *list = TLIBCSzListAlloc(512);
    ASSERT_GE(TLIBCSzListPush(&list, "b:c"), 0);
    ASSERT_GE(TLIBCSzListPush(&list, "a"), 0);
    // The two calls differ only in their last argument, and afterwards the list must be found
    // under both APP and #APP.
    ASSERT_EQ(TLIBCListDBSetEx(db, "app", list, 0), 0);
    ASSERT_EQ(TLIBCListDBSetEx(db, "app", list, 1), 0);
    TLIBCSzListFree(list);
    for (const char *key : {"APP", "#APP"}) {
        void *value = nullptr;
        int cb = 0;
        // The stored key includes its NUL, hence the length plus one; without it the lookup would
        // ask for a different key.
        ASSERT_EQ(TLIBCBdbGet(db, key, static_cast<int>(strlen(key)) + 1, &value, &cb), 0) << key;
        TLIBSZLIST *back = TLIBCListDBUnpack(value, cb);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->nItem, 2);
        EXPECT_STREQ(TLIBCSzListGet(back, 0), "b:c");
        TLIBCSzListFree(back);
        TLIBCBdbFree(value);
    }
    // Bookkeeping that was never written reads as an error, never as "fresh".
    EXPECT_EQ(TLIBCBdbIsNeedToRebuild(db, 12345), -1);
    EXPECT_EQ(TLIBCBdbDeprecatedGet(db), -1);
    TLIBCBdbClose(db);
}

TEST(FoundationServices, SetSectionRewritesEverySectionOfTheName)
{
    const char *file = "/etc/sections.conf";
    tarvtest::WriteFile(file, "[a]\nx=1\n[b]\ny=2\n[a]\nz=3\n");
    TLIBSZHASH *hash = TLIBCSzHashAlloc(512);
    ASSERT_GE(TLIBCSzHashSetValue(&hash, "k", "v"), 0);
    // Both [a] sections lose their old lines and get k=v, while [b] between them stays as it was.
    // A name that the file lacks adds no section, so the second call leaves the content unchanged.
    EXPECT_GT(TLIBCFileSetSection(file, "a", nullptr, hash, nullptr), 0);
    EXPECT_EQ(tarvtest::ReadFile(file), "[a]\nk=v\n[b]\ny=2\n[a]\nk=v\n");
    TLIBCFileSetSection(file, "none", nullptr, hash, nullptr);
    EXPECT_EQ(tarvtest::ReadFile(file), "[a]\nk=v\n[b]\ny=2\n[a]\nk=v\n");
    TLIBCSzHashFree(hash);
}

}  // namespace
