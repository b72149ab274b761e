/*
 * Checks the share cache that is built from smb.conf: what a build keeps, when an open finds the
 * file stale and builds it again, and how lookups, changes and walks behave. Each test starts from
 * the same smb.conf text, opens the cache through the default open and compares what the handle
 * returns with what lies on disk. Records are keyed by the upper-cased share name, while the
 * spelling of smb.conf is stored inside the record. Several tests fork, because a rebuild by
 * another process, a reader under another uid or a writer killed half way cannot be shown within
 * one process.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "random_kill.h"
#include "share_fixture.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/share.h"
#include "tarv_test.h"

namespace {

using shares::ShareOwner;
using shares::Template;

// The input has one section per parsing case: text before a header, blank and comment lines, outer
// spaces, a comment inside a share, a section without any key, and the paths "/volume1/a" and
// "/volume1/ab", of which one is a plain string prefix of the other.
const char *kConf =
    "text before any header\n"
    "[global]\n"
    "\tworkgroup = WG\n"
    "# a comment\n"
    "\n"
    "   security=user   \n"
    "[Data]\n"
    "\tpath=/volume1/data\n"
    "\tread list=u1\n"
    "\n"
    "\tguest ok=yes\n"
    "\twriteable=no\n"
    "[commented]\n"
    "\tpath=/volume1/c\n"
    "\t# a comment line\n"
    "\tcomment=after the comment\n"
    "[homes]\n"
    "\tpath=/volume1/homes\n"
    "[empty]\n"
    "[a]\n"
    "\tpath=/volume1/a\n"
    "[ab]\n"
    "\tpath=/volume1/ab\n";

class ShareDb : public ::testing::Test {
protected:
    void SetUp() override { shares::Write(kConf); }

    static TARVSHAREDB *Open()
    {
        // EXPECT is used because ASSERT needs a void function. A null handle is therefore
        // returned, and callers check it themselves before use.
        TARVSHAREDB *db = TARVShareDBOpenDefault();
        EXPECT_NE(db, nullptr) << std::hex << TLIBCErrGet();
        return db;
    }
};

// Closes whatever handle p holds at the end of the scope. Tests pass the address of p to calls
// that may put a new handle there, so the owner must not keep a copy of the first one.
struct DbOwner {
    TARVSHAREDB *p;
    ~DbOwner() { TARVShareDBClose(p); }
};

// Unpacks a reserved section's stored list and ends each line with "|", so that an empty line
// shows up as "||". A key that is not there and a value that does not unpack give two different
// marks.
std::string ReservedLines(TARVSHAREDB *db, const char *key)
{
    void *v = nullptr;
    int cv = 0;
    // The stored key includes its terminating zero, hence the + 1; without it the lookup would ask
    // for a different key.
    if (TLIBCBdbGet(db->pBdb, key, static_cast<int>(strlen(key)) + 1, &v, &cv) != 0) {
        TLIBCBdbFree(v);
        return "<absent>";
    }
    TLIBSZLIST *list = TLIBCListDBUnpack(v, cv);
    TLIBCBdbFree(v);
    if (list == nullptr)
        return "<error>";
    std::string out;
    for (int i = 0; i < list->nItem; ++i)
        out += std::string(TLIBCSzListGet(list, i)) + "|";
    TLIBCSzListFree(list);
    return out;
}

TEST_F(ShareDb, BuildKeepsReservedLinesAndRefusesBadShareSections)
{
    DbOwner db{Open()};
    ASSERT_NE(db.p, nullptr);
    // The name comes first, in lower case. Outer blanks are cut ("   security=user   " becomes
    // "security=user"), blanks around "=" stay, and the empty line is kept as an empty item. The
    // text before the first header is not part of the section.
    EXPECT_EQ(ReservedLines(db.p, "#GLOBAL"), "global|workgroup = WG|# a comment||security=user|");
    // The empty section is kept as it stands; it is no share.
    EXPECT_EQ(shares::Keys(), "#GLOBAL;#TARV@DEPRECATED;#TARV@KEPT@00000001;#TARV@SYNC@TIME;A;AB;COMMENTED;DATA;HOMES;");
    EXPECT_EQ(ReservedLines(db.p, "#TARV@KEPT@00000001"), "[empty]|");

    ShareOwner share;
    ASSERT_EQ(TARVShareDBGet(db.p, "data", &share.p), 0);
    EXPECT_STREQ(share.p->szName, "Data");  // as spelt
    EXPECT_STREQ(share.p->szPath, "/volume1/data");
    EXPECT_STREQ(share.p->szROList, "u1");
    EXPECT_EQ(share.p->fType, 1);
    ASSERT_EQ(TARVShareDBGet(db.p, "HOMES", &share.p), 0);
    EXPECT_STREQ(share.p->szName, "homes");
    // A comment line inside a share is skipped, as Samba skips it.
    ASSERT_EQ(TARVShareDBGet(db.p, "commented", &share.p), 0);
    EXPECT_STREQ(share.p->szPath, "/volume1/c");
    EXPECT_STREQ(share.p->szComment, "after the comment");
    EXPECT_EQ(TARVShareDBGet(db.p, "nothere", &share.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_NOT_FOUND);

    // The sync time is smb.conf's.
    void *t = nullptr;
    ASSERT_EQ(TLIBCBdbConfSyncTimeGet(db.p->pBdb, &t), 0);
    int32_t sync;
    // The value is a raw 32-bit time behind an untyped pointer, so it is copied out instead of
    // read through a cast pointer. The file's time is narrowed to the same width before the
    // comparison.
    memcpy(&sync, t, 4);
    TLIBCBdbFree(t);
    EXPECT_EQ(sync, static_cast<int32_t>(accounts::Mtime(shares::kSmbConf)));

    char name[8];
    EXPECT_EQ(TARVShareDBCheckExists(db.p, "DATA", 4, name, sizeof name), 1);
    EXPECT_STREQ(name, "Data");
    // "Data" needs five bytes with its terminator. A buffer of four gives 0, the same answer as
    // for a share that does not exist, whereas a null buffer of size 0 asks for the existence
    // alone.
    EXPECT_EQ(TARVShareDBCheckExists(db.p, "DATA", 4, name, 4), 0);  // does not fit
    EXPECT_EQ(TARVShareDBCheckExists(db.p, "DATA", 4, nullptr, 0), 1);
    EXPECT_EQ(TARVShareDBCheckExists(db.p, "NONE", 4, nullptr, 0), 0);
}

TEST_F(ShareDb, CacheSizeAndSmbConfTimeDecideFreshness)
{
    DbOwner first{Open()};
    ASSERT_NE(first.p, nullptr);
    struct stat st{};
    ASSERT_EQ(stat(TARV_SHARE_DB_PATH, &st), 0);
    ASSERT_GE(st.st_size, 8192);
    // A rebuild puts a new file at the cache's name, so the inode number tells whether one took
    // place: the same number means that the cache was kept.
    const ino_t built = st.st_ino;
    // A fresh cache stays.
    DbOwner again{Open()};
    EXPECT_EQ(accounts::Inode(TARV_SHARE_DB_PATH), built);

    // One byte short of the floor: rebuilt.
    ASSERT_EQ(truncate(TARV_SHARE_DB_PATH, 8191), 0);
    // The result is 1 when the cache was built again and 0 when it was still fresh. The handle
    // goes in by address so that the call can replace it.
    EXPECT_EQ(TARVShareDBCheckAndRebuild(&again.p), 1);
    const ino_t rebuilt = accounts::Inode(TARV_SHARE_DB_PATH);
    EXPECT_NE(rebuilt, built);
    ASSERT_EQ(stat(TARV_SHARE_DB_PATH, &st), 0);
    if (st.st_size > 8192) {
        ASSERT_EQ(truncate(TARV_SHARE_DB_PATH, 8192), 0);  // what the floor looks at
    }
    // At exactly 8192 bytes the file passes, although its tail may have been cut off: the check
    // goes by size and time and does not read the records.
    EXPECT_EQ(TARVShareDBCheckAndRebuild(&again.p), 0);

    // smb.conf changed behind the cache: a handle in another process sees the rebuild.
    TARVSHAREDB *held = Open();
    ASSERT_NE(held, nullptr);
    tarvtest::WriteFile(shares::kSmbConf, std::string(kConf) + "[new]\n\tpath=/volume1/new\n");
    unlink("/tmp/replaced.db");
    // A second link keeps the replaced file reachable once the rebuild has taken its name, so that
    // the mark on it can be read below.
    ASSERT_EQ(link(TARV_SHARE_DB_PATH, "/tmp/replaced.db"), 0);
    const pid_t child = fork();
    if (child == 0) {
        TARVSHAREDB *db = TARVShareDBOpenDefault();
        // The child reports through its exit status and leaves with _exit, which skips the exit
        // handlers and buffered output it shares with the parent's test run.
        _exit(db != nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    EXPECT_NE(accounts::Inode(TARV_SHARE_DB_PATH), rebuilt);
    TLIBBDB *replaced = TLIBCBdbOpen("/tmp/replaced.db", O_RDONLY, 0);
    ASSERT_NE(replaced, nullptr);
    // The rebuild marks the file it replaces as deprecated. That mark stays in the old file, where
    // a process that still has it open can find it.
    EXPECT_EQ(TLIBCBdbDeprecatedGet(replaced), 1);
    TLIBCBdbClose(replaced);
    // This handle was opened before the rebuild in the child. The check must notice that and leave
    // a handle in held that knows the new share.
    EXPECT_EQ(TARVShareDBCheckAndRebuild(&held), 1);
    ShareOwner share;
    EXPECT_EQ(TARVShareDBGet(held, "new", &share.p), 0);
    TARVShareDBClose(held);
}

// A cache file cut inside its meta record (a torn write) goes at the next open, which
// builds the cache again.
TEST_F(ShareDb, ACacheCutInsideItsMetaRecordIsRemovedAndRebuilt)
{
    {
        DbOwner first{Open()};
        ASSERT_NE(first.p, nullptr);
    }
    // The handle was closed by the scope above, so the next open meets a file of 12 bytes and
    // nothing of the earlier one.
    ASSERT_EQ(truncate(TARV_SHARE_DB_PATH, 12), 0);
    tarvtest::SyslogClear();
    DbOwner db{Open()};
    ASSERT_NE(db.p, nullptr);
    EXPECT_TRUE(tarvtest::SyslogContains(std::string("[") + TARV_SHARE_DB_PATH + "] format error, remove it."));
    struct stat st{};
    ASSERT_EQ(stat(TARV_SHARE_DB_PATH, &st), 0);
    EXPECT_GE(st.st_size, 8192);
    ShareOwner share;
    EXPECT_EQ(TARVShareDBGet(db.p, "data", &share.p), 0);
}

TEST_F(ShareDb, PathLookupTakesTheFirstShareAtAPathBoundary)
{
    DbOwner db{Open()};
    ASSERT_NE(db.p, nullptr);
    ShareOwner share;
    // "/volume1/a" is a string prefix of this path and its share comes first in key order, yet it
    // must not match: after the share's path there has to be a "/" or the end. For the same reason
    // "/volume1/abc" below belongs to neither share.
    ASSERT_EQ(TARVShareDBGetByAttrStr(db.p, "/volume1/ab/x", 1, &share.p), 0);
    EXPECT_STREQ(share.p->szName, "ab");
    ASSERT_EQ(TARVShareDBGetByAttrStr(db.p, "/volume1/a", 1, &share.p), 0);
    EXPECT_STREQ(share.p->szName, "a");
    EXPECT_EQ(TARVShareDBGetByAttrStr(db.p, "/volume1/abc", 1, &share.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_NOT_FOUND);
    EXPECT_EQ(TARVShareDBGetByAttrStr(db.p, "/volume1/ab", 2, &share.p), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);

    // No longest match: of A on /volume1/a and B on /volume1/a/b, A comes first.
    TARVSHARE b = Template("B", "/volume1/a/b");
    ASSERT_EQ(TARVShareDBSet(db.p, nullptr, &b), 0);
    ASSERT_EQ(TARVShareDBGetByAttrStr(db.p, "/volume1/a/b/c", 1, &share.p), 0);
    EXPECT_STREQ(share.p->szName, "a");
}

TEST_F(ShareDb, SetRefusesExistingAndReservedNamesAndRenamesInOneCall)
{
    DbOwner db{Open()};
    ASSERT_NE(db.p, nullptr);
    // A null old name means "add". Names are compared without regard to case, so "DATA" collides
    // with the stored "Data".
    TARVSHARE t = Template("DATA", "/volume1/x");
    EXPECT_EQ(TARVShareDBSet(db.p, nullptr, &t), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_EXISTS);
    for (const char *reserved : {"Global", "HOME", "printers"}) {
        TARVSHARE r = Template(reserved, "/volume1/x");
        EXPECT_EQ(TARVShareDBSet(db.p, nullptr, &r), -1) << reserved;
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_NAME) << reserved;
    }
    // With an old name given, the one call removes the record of "data" and stores the one of
    // "Moved".
    TARVSHARE renamed = Template("Moved", "/volume1/data");
    ASSERT_EQ(TARVShareDBSet(db.p, "data", &renamed), 0);
    ShareOwner share;
    EXPECT_EQ(TARVShareDBGet(db.p, "data", &share.p), -1);
    ASSERT_EQ(TARVShareDBGet(db.p, "moved", &share.p), 0);
    EXPECT_STREQ(share.p->szName, "Moved");
    // A bad record never costs the old share.
    TARVSHARE bad = Template("Moved", "relative");
    EXPECT_EQ(TARVShareDBSet(db.p, "moved", &bad), -1);
    EXPECT_EQ(TARVShareDBGet(db.p, "moved", &share.p), 0);

    // Deleting ignores case too, and a second delete of the same name fails instead of passing as
    // done.
    EXPECT_EQ(TARVShareDBDelete(db.p, "MOVED"), 0);
    EXPECT_EQ(TARVShareDBDelete(db.p, "MOVED"), -1);

    // The walk lists the shares in key order, spelt as stored.
    TARVSHAREDBENUMOPS ops{};
    // A filter result of 1 leaves the share out. Of A, AB, COMMENTED and HOMES, which remain after
    // the delete above, three are counted; the reserved "#" keys do not appear.
    ops.filter = [](TARVSHAREDBENUMOPS *, TARVSHARE *s, void *) { return strcmp(s->szName, "ab") == 0 ? 1 : 0; };
    TLIBSZLIST *list = TLIBCSzListAlloc(512);
    ASSERT_EQ(TARVShareDBEnumInternal(db.p, &list, &ops, nullptr, nullptr), 3);
    EXPECT_STREQ(TLIBCSzListGet(list, 0), "a");
    EXPECT_STREQ(TLIBCSzListGet(list, 1), "commented");
    EXPECT_STREQ(TLIBCSzListGet(list, 2), "homes");
    TLIBCSzListFree(list);
}

TEST_F(ShareDb, NoCacheIsMadeWithoutTheAccounts)
{
    // The accounts are needed to build the cache. Without them the open must fail and leave
    // neither a cache nor a half-built file behind.
    unlink("/etc/passwd");
    EXPECT_EQ(TARVShareDBOpenDefault(), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_FALSE(tarvtest::Exists(TARV_SHARE_DB_PATH));
    // A build writes to the base name followed by "." and the id of the building process, so the
    // leftover to look for carries this process's own id.
    const std::string tmp = std::string(TARV_SHARE_DB_TMP_BASE) + "." + std::to_string(getpid());
    EXPECT_FALSE(tarvtest::Exists(tmp));
}

TEST_F(ShareDb, ReaderUnderAnotherUidCannotChangeTheCache)
{
    DbOwner db{Open()};
    ASSERT_NE(db.p, nullptr);
    const std::string before = tarvtest::ReadFile(TARV_SHARE_DB_PATH);
    const pid_t child = fork();
    if (child == 0) {
        // Only the effective uid changes, and only in the child. Each step there has its own exit
        // code, 10 to 14, so a failure in the parent's check tells which step went wrong.
        if (seteuid(1026) != 0)
            _exit(10);
        TARVSHAREDB *mine = TARVShareDBOpenDefault();
        if (mine == nullptr)
            _exit(11);
        TARVSHARE *share = nullptr;
        if (TARVShareDBGet(mine, "data", &share) != 0 || strcmp(share->szPath, "/volume1/data") != 0)
            _exit(12);
        TARVSHARE t = Template("evil", "/");
        // Both ways to write are tried, adding a share and replacing an existing one; if either
        // succeeds the test fails.
        if (TARVShareDBSet(mine, nullptr, &t) == 0 || TARVShareDBSet(mine, "data", share) == 0)
            _exit(13);
        TARVShareDBClose(mine);
        // The calls must also leave the effective uid as they found it: a reader that comes back
        // with another uid ends with 14.
        _exit(geteuid() == 1026 ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The whole file is compared byte by byte, so a change that leaves the records equal but
    // touches the file shows as well.
    EXPECT_EQ(tarvtest::ReadFile(TARV_SHARE_DB_PATH), before);
    struct stat st{};
    ASSERT_EQ(stat(TARV_SHARE_DB_PATH, &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(ShareDb, PlantedFilesAtEitherNameAreNotUsed)
{
    // A link at the rebuild name, and a cache of another user's at the cache name.
    const std::string tmp = std::string(TARV_SHARE_DB_TMP_BASE) + "." + std::to_string(getpid());
    tarvtest::WriteFile("/tmp/victim", "keep");
    // The link lies at the very name this process will build under. A build that wrote through it
    // would overwrite the victim file.
    ASSERT_EQ(symlink("/tmp/victim", tmp.c_str()), 0);
    DbOwner db{Open()};
    ASSERT_NE(db.p, nullptr);
    EXPECT_EQ(tarvtest::ReadFile("/tmp/victim"), "keep");
    EXPECT_FALSE(tarvtest::Exists(tmp));

    std::string foreign = tarvtest::ReadFile(TARV_SHARE_DB_PATH);
    TARVShareDBClose(db.p);
    // Cleared so that the owner does not close the same handle again if the test ends before p is
    // set anew.
    db.p = nullptr;
    unlink(TARV_SHARE_DB_PATH);
    // The content is a good cache, byte for byte. Only the owner 1026 and the mode 0666 differ, so
    // nothing else can make the open turn it down.
    tarvtest::WriteFile(TARV_SHARE_DB_PATH, foreign, 0666, 1026, 100);
    db.p = Open();
    ASSERT_NE(db.p, nullptr);
    struct stat st{};
    // lstat looks at the name itself, so a link left there would not pass for a file owned by
    // root.
    ASSERT_EQ(lstat(TARV_SHARE_DB_PATH, &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(ShareDb, KilledRebuildsLeaveNoTemporariesOnceABuildHasRun)
{
    auto temporaries = [] {
        const std::vector<std::string> names = tarvtest::NamesWithPrefix("/tmp", ".db.tarvshare.tmp.");
        return std::set<std::string>(names.begin(), names.end());
    };
    DbOwner first{Open()};
    ASSERT_NE(first.p, nullptr);
    // The killer runs rebuilds and kills them part way, which leaves temporary files that the
    // later builds have to clear.
    tarvtest::RandomKiller killer([] { TARVShareDBRebuild(); }, TARV_SHARE_DB_PATH, 116);
    killer.Calibrate();
    int kills = 0;
    // Room to spare: on a loaded machine the rebuild often ends before its kill.
    for (int attempt = 0; attempt < 500 && kills < 50; ++attempt)
        kills += killer.KillOnce() ? 1 : 0;
    EXPECT_EQ(kills, 50);
    // A build still at work (a live process) keeps its file.
    const pid_t live = fork();
    if (live == 0) {
        pause();
        _exit(0);
    }
    const std::string liveTemp = std::string(TARV_SHARE_DB_TMP_BASE) + "." + std::to_string(live);
    tarvtest::WriteFile(liveTemp, "torn");
    ASSERT_EQ(TARVShareDBRebuild(), 0);
    // substr(5) drops "/tmp/", since the listing holds bare names. The files of the killed builds
    // are gone and only the live process's file stays.
    EXPECT_EQ(temporaries(), (std::set<std::string>{liveTemp.substr(5)}));
    kill(live, SIGKILL);
    // The wait is needed as well as the kill: until it is reaped, a dead child still occupies its
    // process id.
    waitpid(live, nullptr, 0);
    ASSERT_EQ(TARVShareDBRebuild(), 0);
    EXPECT_TRUE(temporaries().empty());
    DbOwner db{Open()};
    ASSERT_NE(db.p, nullptr);
    TARVSHARE *share = nullptr;
    EXPECT_EQ(TARVShareDBGet(db.p, "data", &share), 0);
    TARVShareFree(share);
}

}  // namespace

// A writer keeps its handle while other code of the same call reads the cache through its
// own: what the reader sees must be what the writer dumped, and the writer's later changes
// must reach the file that later readers open.
TEST_F(ShareDb, ReaderBetweenTwoDumpsOfOneHandleSeesTheDumpAndMissesNothingLater)
{
    DbOwner writer{Open()};
    ASSERT_NE(writer.p, nullptr);
    TARVSHARE first = Template("Moved", "/volume1/data");
    ASSERT_EQ(TARVShareDBSet(writer.p, "data", &first), 0);
    // Set changes the records behind the handle; the dump is what brings them to the cache file
    // that other handles open.
    ASSERT_EQ(TARVShareDBDump(writer.p), 0);

    ShareOwner seen;
    // TARVShareGet opens the cache on its own while the writer's handle is still open, so it shows
    // what the dump has put into the file.
    ASSERT_EQ(TARVShareGet("moved", &seen.p), 0) << std::hex << TLIBCErrGet();
    EXPECT_EQ(TARVShareGet("data", &seen.p), -1);

    // The rename is undone through the same handle. If the reader's open had replaced the cache
    // file, this second dump would go to a file that nobody opens any more.
    TARVSHARE back = Template("data", "/volume1/data");
    ASSERT_EQ(TARVShareDBSet(writer.p, "moved", &back), 0);
    ASSERT_EQ(TARVShareDBDump(writer.p), 0);
    TARVShareDBClose(writer.p);
    // The writer was closed before the last reads, so they rest on the file alone; the null keeps
    // the owner from closing it a second time.
    writer.p = nullptr;

    ASSERT_EQ(TARVShareGet("data", &seen.p), 0) << std::hex << TLIBCErrGet();
    EXPECT_STREQ(seen.p->szPath, "/volume1/data");
    EXPECT_EQ(TARVShareGet("moved", &seen.p), -1);
}
