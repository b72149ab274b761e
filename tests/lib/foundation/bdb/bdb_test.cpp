/*
 * Tests the TLIBCBdb calls against real B-tree files on disk: opening, reading, writing, deleting,
 * moving the cursor, the bookkeeping records whose keys begin with "#", and string lists stored as
 * packed values. Tests mostly go through Db, which owns one handle, and All, which walks a file
 * with the cursor and returns its records for comparison. The cursor type lives in the handle, so
 * a read depends on the type set or left by the read before it. Written pages may stay in the
 * library's cache until the handle is closed, so tests that look at the raw file close it first.
 * Failures are checked in two steps: the return value, then the code from TLIBCErrGet before
 * another call can replace it.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "tarv/bdb.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

// Key with its terminating NUL, as most writers store text keys.
std::string K(const char *s) { return std::string(s, strlen(s) + 1); }

// Owns one database handle and closes it when it goes out of scope. An object must not be copied,
// because both destructors would close the same handle.
class Db {
public:
    // A failed open leaves db_ null instead of stopping the test, so a test that depends on the
    // open asserts get() first.
    explicit Db(const std::string &path, int flags = O_RDWR | O_CREAT, int dup = 0)
        : db_(TLIBCBdbOpen(path.c_str(), flags, dup))
    {
    }
    ~Db()
    {
        if (db_ != nullptr)
            TLIBCBdbClose(db_);
    }
    TLIBBDB *get() const { return db_; }
    // Closes early so that a test can check the result. db_ is cleared even when the close fails,
    // which keeps the destructor from closing the handle a second time.
    int Close()
    {
        int rc = TLIBCBdbClose(db_);
        db_ = nullptr;
        return rc;
    }
    // Lengths are passed explicitly, so a NUL inside a key or value is stored like any other byte.
    // An empty value has length 0, which TLIBCBdbSet refuses with -1.
    int Set(const std::string &key, const std::string &value)
    {
        return TLIBCBdbSet(db_, key.data(), static_cast<int>(key.size()), value.data(),
                           static_cast<int>(value.size()));
    }
    // The value, or "<absent>" / "<error>".
    std::string Get(const std::string &key)
    {
        void *buf = nullptr;
        int cb = 0;
        std::string out;
        // The error code is read straight after the failed get and before the buffer is released,
        // so it still belongs to that get.
        if (TLIBCBdbGet(db_, key.data(), static_cast<int>(key.size()), &buf, &cb) == 0)
            out.assign(static_cast<char *>(buf), cb);
        else
            out = TLIBCErrGet() == TLIB_ERR_NOT_FOUND ? "<absent>" : "<error>";
        TLIBCBdbFree(buf);
        return out;
    }

private:
    TLIBBDB *db_;
};

// Holds raw bytes. A key written through K keeps its NUL here and must be compared with K(...),
// not with the bare text.
struct Record {
    std::string key, value;
};

// Every record from the first, bookkeeping keys included.
std::vector<Record> All(TLIBBDB *db)
{
    std::vector<Record> out;
    void *key = nullptr, *value = nullptr;
    int cbKey = 0, cbValue = 0;
    // FIRST serves for one read, then the loop switches to NEXT. With skip 0 a read leaves the
    // type at FIRST, as CursorTable checks, so without the switch the loop would return the first
    // record forever. The handle's cursor type is changed for the caller too.
    TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_FIRST);
    while (TLIBCBdbCursorGet(db, 0, &key, &cbKey, &value, &cbValue) == 0) {
        out.push_back({std::string(static_cast<char *>(key), cbKey), std::string(static_cast<char *>(value), cbValue)});
        TLIBCBdbCursorSetType(db, TLIB_BDB_CURSOR_NEXT);
    }
    // The loop stops on any failure, so this check tells a normal end from a read error that would
    // cut the list short. An empty database also ends here, with no records.
    EXPECT_EQ(TLIB_ERR_DB_END, TLIBCErrGet());
    TLIBCBdbFree(key);
    TLIBCBdbFree(value);
    return out;
}

// Gives the four bytes of a number, lowest first, as the bookkeeping records store them: 2 becomes
// 02 00 00 00 and 0x12345678 becomes 78 56 34 12.
std::string Le32(int v)
{
    const auto u = static_cast<uint32_t>(v);
    return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
}

class BdbTest : public ::testing::Test {
protected:
    // Makes the folder, not the database. Tests such as SyncTimeRecords expect path_ to hold no
    // records when they start.
    void SetUp() override { tarvtest::MakeDirs("/var/db"); }
    const std::string path_ = "/var/db/test.db";
};

TEST_F(BdbTest, ValuesRoundTripScrambledInARealBtreeFile)
{
    // With the mask at 0 the mode below is the one the open asked for. Under a mask of 022, a file
    // created with 0666 would also show as 0644 and the check would prove nothing.
    umask(0);
    static const char kSecret[] = "p4ssw0rd-in-clear\0\x01\xff tail";
    // sizeof less one drops just the closing NUL and gives 25 bytes. strlen would stop at the NUL
    // inside the text, after 17, and lose the bytes that test binary values.
    const std::string secret(kSecret, sizeof(kSecret) - 1);
    {
        Db db(path_);
        ASSERT_NE(nullptr, db.get());
        EXPECT_EQ(TLIB_BDB_CURSOR_NEXT, db.get()->cursorType);
        ASSERT_EQ(0, db.Set(K("share-alpha"), secret));
        ASSERT_EQ(0, db.Set(K("share-beta"), "second value"));
        EXPECT_EQ(secret, db.Get(K("share-alpha")));
        EXPECT_EQ("<absent>", db.Get("share-alpha")) << "the key length is part of the key";
        // The close writes out cached pages, so it has to come before the file is read directly
        // and by db_dump185.
        ASSERT_EQ(0, db.Close());
    }
    struct stat st;
    ASSERT_EQ(0, stat(path_.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777) << "never widened, whatever the umask";

    const std::string file = ReadFile(path_);
    EXPECT_NE(std::string::npos, file.find("share-alpha")) << "keys are stored as they are";
    EXPECT_EQ(std::string::npos, file.find("p4ssw0rd")) << "values are scrambled";
    EXPECT_EQ(std::string::npos, file.find("second value"));

    // The package's own tool reads the file.
    const auto dump = tarvtest::Run({"/usr/bin/db_dump185", "-p", path_});
    ASSERT_EQ(0, dump.status) << dump.err;
    EXPECT_NE(std::string::npos, dump.out.find("type=btree"));
    EXPECT_NE(std::string::npos, dump.out.find("share-alpha\\00"));
    EXPECT_NE(std::string::npos, dump.out.find("share-beta\\00"));
    EXPECT_EQ(std::string::npos, dump.out.find("second value"));

    Db again(path_, O_RDONLY);
    ASSERT_NE(nullptr, again.get());
    EXPECT_EQ(secret, again.Get(K("share-alpha")));
    EXPECT_EQ("second value", again.Get(K("share-beta")));
    EXPECT_EQ(-1, again.Set(K("x"), "y")) << "read-only";
}

TEST_F(BdbTest, ReplaceDuplicatesAndDelete)
{
    Db db(path_);
    ASSERT_EQ(0, db.Set(K("k"), "one"));
    ASSERT_EQ(0, db.Set(K("k"), "two, longer"));
    EXPECT_EQ("two, longer", db.Get(K("k")));
    ASSERT_EQ(1u, All(db.get()).size());

    Db dup("/var/db/dup.db", O_RDWR | O_CREAT, 1);
    ASSERT_EQ(0, dup.Set(K("k"), "one"));
    ASSERT_EQ(0, dup.Set(K("k"), "two"));
    // Even with duplicates allowed, a second bookkeeping write replaces the first: writing 1 and
    // then 2 leaves one record holding 2.
    ASSERT_EQ(0, TLIBCBdbDeprecatedSet(dup.get(), 1));
    ASSERT_EQ(0, TLIBCBdbDeprecatedSet(dup.get(), 2));
    const auto all = All(dup.get());
    ASSERT_EQ(3u, all.size()) << "two duplicates and one bookkeeping record";
    // "#" is 0x23 and sorts before "k", so the bookkeeping record comes first although it was
    // written last.
    EXPECT_EQ(K("#TARV@DEPRECATED"), all[0].key);
    EXPECT_EQ(Le32(2), all[0].value);
    EXPECT_EQ(2, TLIBCBdbDeprecatedGet(dup.get()));

    // Length 2 covers the letter and the NUL of the literal, the same key that K("k") builds.
    EXPECT_EQ(0, TLIBCBdbDelete(dup.get(), "k", 2));
    EXPECT_EQ("<absent>", dup.Get(K("k"))) << "every duplicate goes";
    EXPECT_EQ(-1, TLIBCBdbDelete(dup.get(), "k", 2));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());
}

TEST_F(BdbTest, BadArguments)
{
    Db db(path_);
    void *buf = nullptr;
    int cb = 0;
    // The calls run while the table is being filled, in the order written; the loop below just
    // compares the results kept in rc.
    struct Case {
        const char *what;
        int rc;
    } cases[] = {
        {"get NULL db", TLIBCBdbGet(nullptr, "k", 1, &buf, &cb)},
        {"get NULL key", TLIBCBdbGet(db.get(), nullptr, 1, &buf, &cb)},
        {"get zero key length", TLIBCBdbGet(db.get(), "k", 0, &buf, &cb)},
        {"get NULL value", TLIBCBdbGet(db.get(), "k", 1, nullptr, &cb)},
        {"set NULL db", TLIBCBdbSet(nullptr, "k", 1, "v", 1)},
        {"set zero key length", TLIBCBdbSet(db.get(), "k", 0, "v", 1)},
        {"set NULL value", TLIBCBdbSet(db.get(), "k", 1, nullptr, 1)},
        {"set zero value length", TLIBCBdbSet(db.get(), "k", 1, "v", 0)},
        {"delete NULL key", TLIBCBdbDelete(db.get(), nullptr, 1)},
        {"delete zero length", TLIBCBdbDelete(db.get(), "k", 0)},
        {"close NULL", TLIBCBdbClose(nullptr)},
        {"cursor type 0", TLIBCBdbCursorSetType(db.get(), 0)},
        {"cursor type 6", TLIBCBdbCursorSetType(db.get(), 6)},
        {"cursor NULL db", TLIBCBdbCursorGet(nullptr, 0, &buf, &cb, &buf, &cb)},
        {"dbt NULL", TLIBCBdbDbtSet(nullptr, buf, 0)},
        {"sync time NULL", TLIBCBdbConfSyncTimeSet(nullptr, 1)},
        {"sync time get NULL", TLIBCBdbConfSyncTimeGet(nullptr, &buf)},
        {"rebuild NULL", TLIBCBdbIsNeedToRebuild(nullptr, 1)},
        {"deprecated NULL", TLIBCBdbDeprecatedSet(nullptr, 1)},
        {"deprecated get NULL", TLIBCBdbDeprecatedGet(nullptr)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(-1, c.rc) << c.what;
    }
    // Clears the code left by the calls in the table, so that the next check sees the code this
    // set has stored.
    TLIBCErrSetCode(0);
    EXPECT_EQ(-1, TLIBCBdbSet(db.get(), "k", 1, "v", 0));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_EQ(nullptr, TLIBCBdbOpen(nullptr, O_RDONLY, 0));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_EQ(nullptr, TLIBCBdbOpen("", O_RDONLY, 0));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    // buf went into several of the refused calls. It is still null, so none of them handed out a
    // buffer that would have to be freed.
    EXPECT_EQ(nullptr, buf);
}

TEST_F(BdbTest, OpenFailures)
{
    // Without O_CREAT a missing file is an error and is not created.
    EXPECT_EQ(nullptr, TLIBCBdbOpen("/var/db/missing.db", O_RDWR, 0));
    EXPECT_EQ(TLIB_ERR_NO_SUCH_FILE, TLIBCErrGet());

    // Files that are not B-tree files are removed so that their owner rebuilds them.
    // Another format of the same library.
    DB *h = dbopen("/var/db/hash.db", O_RDWR | O_CREAT, 0644, DB_HASH, nullptr);
    ASSERT_NE(nullptr, h);
    h->close(h);
    // B-tree files damaged behind their intact magic: a torn write that cut the meta
    // record, a version word the library does not know.
    {
        Db db(path_);
        ASSERT_EQ(0, db.Set(K("k"), "v"));
    }
    // Read after the block above has closed the database, so it is a complete file holding the one
    // record "k". The damaged copies and the longer file below are made from it.
    const std::string whole = ReadFile(path_);
    std::string version = whole;
    // Bytes 0 to 3 hold the magic and stay as they are; byte 4 lies in the version word after
    // them.
    version[4] = '\x7f';
    const std::pair<std::string, std::string> notBtree[] = {
        {"/var/db/text.db", "this is a text file, not a database\n"},
        {"/var/db/short.db", "ab"},
        {"/var/db/hash.db", ""},
        {"/var/db/cut.db", whole.substr(0, 12)},
        {"/var/db/version.db", version},
    };
    for (const auto &[path, content] : notBtree) {
        // Empty content means that the file already exists and is to be used as it is: hash.db was
        // made by dbopen above and must not be overwritten.
        if (!content.empty())
            WriteFile(path, content);
        // Cleared for each case, so that the message found below comes from this open.
        tarvtest::SyslogClear();
        EXPECT_EQ(nullptr, TLIBCBdbOpen(path.c_str(), O_RDWR, 0)) << path;
        EXPECT_EQ(TLIB_ERR_DB_FORMAT, TLIBCErrGet()) << path;
        EXPECT_FALSE(Exists(path)) << path;
        EXPECT_TRUE(tarvtest::SyslogContains("[" + path + "] format error, remove it.")) << path;
    }

    // Bad flags give the same answer from the library; a valid file stays.
    {
        Db db(path_);
        ASSERT_EQ(0, db.Set(K("kept"), "yes"));
    }
    tarvtest::SyslogClear();
    EXPECT_EQ(nullptr, TLIBCBdbOpen(path_.c_str(), O_WRONLY, 0));
    EXPECT_EQ(TLIB_ERR_OPEN, TLIBCErrGet());
    EXPECT_TRUE(tarvtest::SyslogContains("errno=22/Invalid argument, dbopen failed."));
    // Db opens with O_CREAT, so if the refused open had removed the file, a new empty one would
    // appear here and the answer would be "<absent>".
    EXPECT_EQ("yes", Db(path_).Get(K("kept")));

    // A file longer than its pages (a byte written past the last one) still reads whole.
    WriteFile("/var/db/longer.db", whole + "x");
    // The content was copied before "kept" was added, so it holds just "k". The extra byte makes
    // the file's length no multiple of its page size, which must not count as a format error.
    EXPECT_EQ("v", Db("/var/db/longer.db", O_RDWR).Get(K("k")));

    // An empty file is what a fresh create leaves: it opens as an empty database.
    WriteFile("/var/db/empty.db", "");
    // No O_CREAT here, so the database opened is the zero-length file written just above.
    Db empty("/var/db/empty.db", O_RDWR);
    ASSERT_NE(nullptr, empty.get());
    EXPECT_TRUE(All(empty.get()).empty());

    // A directory is neither opened nor removed.
    tarvtest::MakeDirs("/var/db/dir.db");
    EXPECT_EQ(nullptr, TLIBCBdbOpen("/var/db/dir.db", O_RDONLY, 0));
    EXPECT_TRUE(Exists("/var/db/dir.db"));
}

TEST_F(BdbTest, SyncTimeRecords)
{
    Db db(path_);
    // The check has three answers: -1 when no sync time is stored, 0 when the stored time equals
    // the given one, and 1 when it differs. Below, 0x12345678 is stored, so asking with the same
    // number gives 0 and asking with 1000 gives 1.
    EXPECT_EQ(-1, TLIBCBdbIsNeedToRebuild(db.get(), 1000));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());
    void *value = nullptr;
    EXPECT_EQ(-1, TLIBCBdbConfSyncTimeGet(db.get(), &value));
    EXPECT_EQ(TLIB_ERR_NOT_FOUND, TLIBCErrGet());

    ASSERT_EQ(0, TLIBCBdbConfSyncTimeSet(db.get(), 1000));
    ASSERT_EQ(0, TLIBCBdbConfSyncTimeSet(db.get(), 0x12345678));
    // The call returns no length: the value is the four bytes of the time, in a buffer the caller
    // releases with TLIBCBdbFree.
    ASSERT_EQ(0, TLIBCBdbConfSyncTimeGet(db.get(), &value));
    EXPECT_EQ(Le32(0x12345678), std::string(static_cast<char *>(value), 4));
    TLIBCBdbFree(value);
    EXPECT_EQ(0, TLIBCBdbIsNeedToRebuild(db.get(), 0x12345678));
    EXPECT_EQ(1, TLIBCBdbIsNeedToRebuild(db.get(), 1000));

    // The sync-time key has 15 bytes, without its NUL.
    EXPECT_EQ(Le32(0x12345678), db.Get("#TARV@SYNC@TIME"));
    EXPECT_EQ("<absent>", db.Get(K("#TARV@SYNC@TIME")));

    // A file's sync time: its modification time under a key with its NUL.
    WriteFile("/etc/source.conf", "a=b\n");
    // UTIME_OMIT leaves the access time alone. The modification time becomes 1600000000, or
    // 0x5F5E1000, which is stored as 00 10 5E 5F.
    const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, "/etc/source.conf", times, 0));
    ASSERT_EQ(0, TLIBCBdbFileSyncTimeSet(db.get(), "/etc/source.conf"));
    EXPECT_EQ(Le32(1600000000), db.Get(K("#TARV@SYNC@TIME@/etc/source.conf")));

    EXPECT_EQ(-1, TLIBCBdbFileSyncTimeSet(db.get(), "/etc/missing.conf"));
    EXPECT_EQ(TLIB_ERR_STAT, TLIBCErrGet());
    const std::string fits = "/" + std::string(238, 'p');  // 16 + 239 bytes and the NUL
    // The key fits in 256 bytes, so the call gets as far as looking for the file, which does not
    // exist. The stat error therefore shows that this length is still accepted.
    EXPECT_EQ(-1, TLIBCBdbFileSyncTimeSet(db.get(), fits.c_str()));
    EXPECT_EQ(TLIB_ERR_STAT, TLIBCErrGet());
    // One character more makes 16 + 240 + 1 = 257 bytes. This file does not exist either, yet the
    // error is about the buffer, so the length is reported ahead of the missing file.
    const std::string tooLong = "/" + std::string(239, 'p');
    EXPECT_EQ(-1, TLIBCBdbFileSyncTimeSet(db.get(), tooLong.c_str()));
    EXPECT_EQ(TLIB_ERR_BUF_TOO_SMALL, TLIBCErrGet());

    tarvtest::SyslogClear();
    EXPECT_EQ(-1, TLIBCBdbFileSyncTimeSet(nullptr, "/etc/source.conf"));
    // The message is matched letter by letter, so its spelling and the way the failed condition is
    // printed are part of what this test fixes.
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != db)=[0]"));
    EXPECT_EQ(-1, TLIBCBdbFileSyncTimeSet(db.get(), nullptr));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (NULL != szFileName)=[0]"));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());

    // No record gives -1, the same result as a null handle; a stored state comes back as its own
    // number.
    EXPECT_EQ(-1, TLIBCBdbDeprecatedGet(db.get()));
    ASSERT_EQ(0, TLIBCBdbDeprecatedSet(db.get(), 1));
    EXPECT_EQ(1, TLIBCBdbDeprecatedGet(db.get()));
}

// One cursor read: the type to set, whether bookkeeping records are skipped, and what must come
// back.
struct CursorCase {
    const char *what;
    int type;
    int skip;
    std::string key;  // the key given for TLIB_BDB_CURSOR_AT
    std::string found;  // "" for the end
    // The type left in the handle, which decides where the next read goes. A read that had to step
    // over bookkeeping records from FIRST or AT leaves NEXT; one that found its record directly
    // leaves the type as it was set.
    int typeAfter;
};

TEST_F(BdbTest, CursorTable)
{
    Db db(path_);
    ASSERT_EQ(0, TLIBCBdbConfSyncTimeSet(db.get(), 7));
    ASSERT_EQ(0, TLIBCBdbDeprecatedSet(db.get(), 1));
    for (const char *k : {"alpha", "beta", "gamma"})
        ASSERT_EQ(0, db.Set(K(k), std::string("value of ") + k));

    // The records in key order are #TARV@DEPRECATED, #TARV@SYNC@TIME, alpha, beta and gamma. FIRST
    // with skipping passes the first two and stops at alpha. AT takes the first key not below the
    // given one: "b" finds beta, while "zzz" lies after gamma and finds the end.
    const CursorCase cases[] = {
        {"first, skipping", TLIB_BDB_CURSOR_FIRST, 1, "", K("alpha"), TLIB_BDB_CURSOR_NEXT},
        {"first", TLIB_BDB_CURSOR_FIRST, 0, "", K("#TARV@DEPRECATED"), TLIB_BDB_CURSOR_FIRST},
        {"last, skipping", TLIB_BDB_CURSOR_LAST, 1, "", K("gamma"), TLIB_BDB_CURSOR_LAST},
        {"at a bookkeeping key, skipping", TLIB_BDB_CURSOR_AT, 1, K("#TARV@DEPRECATED"), K("alpha"),
         TLIB_BDB_CURSOR_NEXT},
        {"at a bookkeeping key", TLIB_BDB_CURSOR_AT, 0, "#TARV@SYNC@TIME", "#TARV@SYNC@TIME",
         TLIB_BDB_CURSOR_AT},
        {"at a missing key", TLIB_BDB_CURSOR_AT, 1, "b", K("beta"), TLIB_BDB_CURSOR_AT},
        {"at past the end", TLIB_BDB_CURSOR_AT, 1, "zzz", "", TLIB_BDB_CURSOR_AT},
    };
    for (const auto &c : cases) {
        // The cases share one handle, so the type is set anew for each; otherwise the type left by
        // the case before would steer this read.
        ASSERT_EQ(0, TLIBCBdbCursorSetType(db.get(), c.type));
        void *key = nullptr, *value = nullptr;
        int cbKey = 0, cbValue = 0;
        if (!c.key.empty()) {
            // The search key goes in through the same pointer that brings the found key out and is
            // released with TLIBCBdbFree afterwards. It therefore has to be a heap block of its
            // own, not the memory of c.key.
            key = malloc(c.key.size());
            memcpy(key, c.key.data(), c.key.size());
            cbKey = static_cast<int>(c.key.size());
        }
        const int rc = TLIBCBdbCursorGet(db.get(), c.skip, &key, &cbKey, &value, &cbValue);
        if (c.found.empty()) {
            EXPECT_EQ(-1, rc) << c.what;
            EXPECT_EQ(TLIB_ERR_DB_END, TLIBCErrGet()) << c.what;
        } else {
            ASSERT_EQ(0, rc) << c.what;
            EXPECT_EQ(c.found, std::string(static_cast<char *>(key), cbKey)) << c.what;
            if (c.found[0] != '#') {
                // c_str() cuts the key at its NUL, so the six bytes of K("alpha") give "value of
                // alpha", the text stored without a NUL. Bookkeeping values have another form and
                // are left out.
                EXPECT_EQ("value of " + std::string(c.found.c_str()),
                          std::string(static_cast<char *>(value), cbValue))
                    << c.what;
            }
        }
        EXPECT_EQ(c.typeAfter, db.get()->cursorType) << c.what;
        TLIBCBdbFree(key);
        TLIBCBdbFree(value);
    }

    // Reading on from the first ordinary key reaches the end.
    void *key = nullptr, *value = nullptr;
    int cbKey = 0, cbValue = 0;
    // FIRST is set once and the loop below never sets NEXT, unlike All. That works because the
    // first read skips bookkeeping records and so leaves the type at NEXT; had alpha been the
    // first record of the file, the type would have stayed at FIRST.
    ASSERT_EQ(0, TLIBCBdbCursorSetType(db.get(), TLIB_BDB_CURSOR_FIRST));
    std::vector<std::string> keys;
    while (TLIBCBdbCursorGet(db.get(), 1, &key, &cbKey, &value, &cbValue) == 0)
        keys.emplace_back(static_cast<char *>(key));
    EXPECT_EQ(TLIB_ERR_DB_END, TLIBCErrGet());
    EXPECT_EQ((std::vector<std::string>{"alpha", "beta", "gamma"}), keys);
    // The end stays the end.
    EXPECT_EQ(-1, TLIBCBdbCursorGet(db.get(), 1, &key, &cbKey, &value, &cbValue));
    EXPECT_EQ(TLIB_ERR_DB_END, TLIBCErrGet());
    TLIBCBdbFree(key);
    TLIBCBdbFree(value);
}

TEST_F(BdbTest, CursorFromTheEndSkipsBookkeepingBackwards)
{
    // Keys below "#" sort before the bookkeeping keys, which are then the last ones.
    Db db(path_);
    // The keys begin with 0x21 and 0x22, just below "#" at 0x23, so the file's order is !first,
    // "second, then the two bookkeeping records.
    ASSERT_EQ(0, db.Set(K("!first"), "v1"));
    ASSERT_EQ(0, db.Set(K("\"second"), "v2"));
    ASSERT_EQ(0, TLIBCBdbDeprecatedSet(db.get(), 1));
    ASSERT_EQ(0, TLIBCBdbConfSyncTimeSet(db.get(), 1));
    void *key = nullptr, *value = nullptr;
    int cbKey = 0, cbValue = 0;
    // LAST lands on #TARV@SYNC@TIME. Skipping has to go backwards over both bookkeeping records,
    // since going forwards would meet the end at once. It leaves PREV, so the next read continues
    // down to !first and the one after that reports the end.
    ASSERT_EQ(0, TLIBCBdbCursorSetType(db.get(), TLIB_BDB_CURSOR_LAST));
    ASSERT_EQ(0, TLIBCBdbCursorGet(db.get(), 1, &key, &cbKey, &value, &cbValue));
    EXPECT_EQ(K("\"second"), std::string(static_cast<char *>(key), cbKey));
    EXPECT_EQ("v2", std::string(static_cast<char *>(value), cbValue));
    EXPECT_EQ(TLIB_BDB_CURSOR_PREV, db.get()->cursorType);
    ASSERT_EQ(0, TLIBCBdbCursorGet(db.get(), 1, &key, &cbKey, &value, &cbValue));
    EXPECT_EQ(K("!first"), std::string(static_cast<char *>(key), cbKey));
    EXPECT_EQ(-1, TLIBCBdbCursorGet(db.get(), 1, &key, &cbKey, &value, &cbValue));
    EXPECT_EQ(TLIB_ERR_DB_END, TLIBCErrGet());
    TLIBCBdbFree(key);
    TLIBCBdbFree(value);

    Db onlyBookkeeping("/var/db/only.db");
    ASSERT_EQ(0, TLIBCBdbDeprecatedSet(onlyBookkeeping.get(), 1));
    // The old buffers were freed just above, so the pointers are cleared before the next read
    // receives them.
    key = value = nullptr;
    ASSERT_EQ(0, TLIBCBdbCursorSetType(onlyBookkeeping.get(), TLIB_BDB_CURSOR_FIRST));
    // With nothing but bookkeeping in the file, skipping runs to the end and reports it instead of
    // returning the record.
    EXPECT_EQ(-1, TLIBCBdbCursorGet(onlyBookkeeping.get(), 1, &key, &cbKey, &value, &cbValue));
    EXPECT_EQ(TLIB_ERR_DB_END, TLIBCErrGet());
    TLIBCBdbFree(key);
    TLIBCBdbFree(value);
}

TEST_F(BdbTest, ReadBuffersGrowAndShrinkToTheData)
{
    Db db(path_);
    ASSERT_EQ(0, db.Set(K("small"), "ab"));
    ASSERT_EQ(0, db.Set(K("big"), std::string(10000, 'x')));
    void *buf = nullptr;
    int cb = 0;
    // The lengths count the NUL of the literals: 6 for "small" and 4 for "big". The same buf goes
    // through three reads without being freed between them, so the calls must fit it to 2, then
    // 10000, then 2 bytes again.
    ASSERT_EQ(0, TLIBCBdbGet(db.get(), "small", 6, &buf, &cb));
    EXPECT_EQ(2, cb);
    ASSERT_EQ(0, TLIBCBdbGet(db.get(), "big", 4, &buf, &cb));
    EXPECT_EQ(10000, cb);
    EXPECT_EQ(std::string(10000, 'x'), std::string(static_cast<char *>(buf), cb));
    ASSERT_EQ(0, TLIBCBdbGet(db.get(), "small", 6, &buf, &cb));
    // cb must fall back to 2 after the large read; a length kept from before would bring old "x"
    // bytes into the string.
    EXPECT_EQ("ab", std::string(static_cast<char *>(buf), cb));
    TLIBCBdbFree(buf);

    // Copying out without unscrambling gives the stored bytes.
    DBT dbt;
    char raw[] = "raw";
    ASSERT_EQ(0, TLIBCBdbDbtSet(&dbt, raw, 3));
    buf = nullptr;
    cb = 0;
    ASSERT_EQ(0, TLIBCBdbDbtCopyout(&dbt, &buf, &cb, 0));
    EXPECT_EQ("raw", std::string(static_cast<char *>(buf), cb));
    // The last argument turns unscrambling on. The three bytes were never scrambled, so the same
    // step changes them into something other than "raw".
    ASSERT_EQ(0, TLIBCBdbDbtCopyout(&dbt, &buf, &cb, 1));
    EXPECT_NE("raw", std::string(static_cast<char *>(buf), cb));
    TLIBCBdbFree(buf);
}

// Copies the strings out, so that two lists compare by content and not by where their items lie in
// memory.
std::vector<std::string> Items(TLIBSZLIST *list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->nItem; ++i)
        out.emplace_back(TLIBCSzListGet(list, i));
    return out;
}

TEST_F(BdbTest, StringListsAreStoredPackedUnderTheUpperCasedKey)
{
    TLIBSZLIST *list = TLIBCSzListAlloc(512);
    ASSERT_NE(nullptr, list);
    for (const char *s : {"admin", "guest", "users"})
        ASSERT_GE(TLIBCSzListPush(&list, s), 0);

    Db db(path_);
    // This call writes under "#PUBLIC" and the Ex form with 0 under "PUBLIC", so the same name
    // gives two separate records.
    ASSERT_EQ(0, TLIBCListDBSet(db.get(), "Public", list));
    ASSERT_EQ(0, TLIBCListDBSetEx(db.get(), "Public", list, 0));
    // A key whose upper case is longer in bytes ("\u01f0" becomes "J" and a combining caron).
    ASSERT_EQ(0, TLIBCListDBSetEx(db.get(), "a\xc7\xb0", list, 0));

    const auto all = All(db.get());
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(K("#PUBLIC"), all[0].key);
    // The three bytes of "a" and U+01F0 grow to four in upper case, "A", "J" and the two-byte
    // caron, plus the NUL. A key buffer sized from the original text would be too short.
    EXPECT_EQ(K("AJ\xcc\x8c"), all[1].key);
    EXPECT_EQ(K("PUBLIC"), all[2].key);
    for (const auto &r : all) {
        // The stored value is as long as the list's own cbTotal, so packing must add nothing and
        // drop nothing.
        ASSERT_EQ(static_cast<size_t>(list->cbTotal), r.value.size());
        TLIBSZLIST *back = TLIBCListDBUnpack(r.value.data(), static_cast<int>(r.value.size()));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(Items(list), Items(back));
        TLIBCSzListFree(back);
    }
    // A later write replaces the bookkeeping record.
    ASSERT_GE(TLIBCSzListPush(&list, "more"), 0);
    // "public" and "Public" have the same upper case, so this write reaches the record made
    // earlier, which then holds 3 + 1 = 4 items.
    ASSERT_EQ(0, TLIBCListDBSet(db.get(), "public", list));
    const std::string v = db.Get(K("#PUBLIC"));
    TLIBSZLIST *back = TLIBCListDBUnpack(v.data(), static_cast<int>(v.size()));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(4, back->nItem);
    TLIBCSzListFree(back);

    EXPECT_EQ(-1, TLIBCListDBSet(nullptr, "k", list));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_EQ(-1, TLIBCListDBSet(db.get(), nullptr, list));
    EXPECT_EQ(-1, TLIBCListDBSetEx(db.get(), "k", nullptr, 0));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    TLIBCSzListFree(list);
}

TEST_F(BdbTest, CloseOnAFullDiskFails)
{
    tarvtest::MakeDirs("/mnt/full");
    // Mounting needs root rights. The 4 KiB limit leaves too little room for the database's pages,
    // so writing them out fails with "No space left on device".
    ASSERT_EQ(0, mount("tmpfs", "/mnt/full", "tmpfs", 0, "size=4k"));
    Db db("/mnt/full/test.db");
    ASSERT_NE(nullptr, db.get());
    // The descriptor is fetched now because the handle cannot be asked for it after the close.
    const int fd = db.get()->pDb->fd(db.get()->pDb);
    ASSERT_GE(fd, 0);
#if defined(__SANITIZE_ADDRESS__)
    // The library returns from a failed close without freeing its handle.
    __lsan_ignore_object(db.get()->pDb);
#endif
    // The pages stay in the library's cache until the close writes them.
    ASSERT_EQ(0, db.Set(K("key"), std::string(100, 'v')));
    tarvtest::SyslogClear();
    EXPECT_EQ(-1, db.Close());
    EXPECT_EQ(TLIB_ERR_NO_SPACE, TLIBCErrGet());
    EXPECT_TRUE(tarvtest::SyslogContains("errno=28/No space left on device, db->close failed."));
    // F_GETFD fails on a descriptor that is not open. The check goes by number, so a file opened
    // between the close and this line could take the same number and spoil it.
    EXPECT_EQ(-1, fcntl(fd, F_GETFD)) << "the database file is closed all the same";
    // Comes after the close because a file still open on the mount would keep it busy.
    umount("/mnt/full");
}

}  // namespace
