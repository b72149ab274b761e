// The share file-index setting: the database made by the (stand-in) SQLite shell over
// Debian's sqlite3, the real queue and the fake file-index daemon.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "../../storage/fs/fs_fixture.h"
#include "as_user.h"
#include "index_fakes.h"
#include "share_fixture.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

const char *kConf =
    "[global]\n\tworkgroup=WG\n"
    "[photo]\n\tpath=/volume1/photo\n\tfileindex=yes\n"
    "[usb]\n\tpath=/volumeUSB1/usbshare1\n";
const char *kSchema = "CREATE TABLE files (path TEXT PRIMARY KEY, size INTEGER);\n";
const std::string kDir = "/volume1/@eaDir/photo";
const std::string kDb = kDir + "/TARV@.fileindexdb";
const std::string kQueue = kDir + "/TARV@file_index_queue";

class ShareFindexSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        volume_ = fstest::Tmpfs("/volume1", "32m");
        tarvtest::MakeDirs("/volume1/photo");
        shares::Write(kConf, "supportfileindex=\"yes\"\n");
        tarvtest::MakeDirs("/usr/tarv/etc.defaults");
        WriteFile("/usr/tarv/etc.defaults/fileindex.sql", kSchema);
        acl_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/usr/tarv/bin/tarvacltool"));
        sqlite_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/usr/tarv/bin/sqlite3", "", 0, true));
        sqlite_->Script("/usr/bin/sqlite3 \"$@\" < \"$d/calls/$i/input\" || exit 1");
    }
    static mode_t Mode(const std::string &path)
    {
        struct stat st{};
        EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    std::unique_ptr<fstest::Mount> volume_;
    std::unique_ptr<tarvtest::StandIn> acl_, sqlite_;
};

TEST_F(ShareFindexSet, OnMakesTheDatabaseAndQueuesARebuild)
{
    tarvtest::FindexDaemon daemon;
    // The shell makes the database in a folder of root's own, which goes afterwards.
    sqlite_->Script("stat -c %a:%u \"$(dirname \"$1\")\" > /tmp/made-in\n"
                    "/usr/bin/sqlite3 \"$@\" < \"$d/calls/$i/input\" || exit 1");
    ASSERT_EQ(TARVShareFindexSet(1, "photo"), 0);
    const auto calls = sqlite_->Calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].argv.size(), 2u);
    EXPECT_EQ(calls[0].argv[0], "/usr/tarv/bin/sqlite3");
    const std::string built = calls[0].argv[1];
    EXPECT_EQ(built.rfind("/tmp/fileindex.", 0), 0u) << built;
    EXPECT_EQ(built.substr(built.rfind('/')), "/TARV@.fileindexdb");
    EXPECT_EQ(ReadFile("/tmp/made-in"), "700:0\n");
    EXPECT_FALSE(Exists(built.substr(0, built.rfind('/'))));
    EXPECT_EQ(calls[0].input, kSchema);
    EXPECT_EQ(Mode(kDb), 0777u);
    EXPECT_EQ(Mode(kDir), 0777u);

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(kDb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "SELECT path, size FROM files", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    EXPECT_EQ(ReadFile(kQueue), "R:\n");
    const auto got = daemon.Requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(tarvtest::FindexDaemon::Op(got[0]), 0);
    EXPECT_EQ(tarvtest::FindexDaemon::Name(got[0]), "photo");
}

TEST_F(ShareFindexSet, OffRemovesTheDatabaseAndTheQueue)
{
    EXPECT_EQ(TARVShareFindexSet(0, "photo"), 0);  // no "@eaDir" at all
    tarvtest::MakeDirs(kDir);
    for (const std::string &f : {kDb, kDb + "-journal", kQueue, kQueue + ".tmp"})
        WriteFile(f, "x");
    tarvtest::FindexDaemon daemon;
    ASSERT_EQ(TARVShareFindexSet(0, "photo"), 0);
    for (const std::string &f : {kDb, kDb + "-journal", kQueue, kQueue + ".tmp"})
        EXPECT_FALSE(Exists(f)) << f;
    const auto got = daemon.Requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(tarvtest::FindexDaemon::Op(got[0]), 1);
}

TEST_F(ShareFindexSet, RefusalsAndFailures)
{
    EXPECT_EQ(TARVShareFindexSet(1, "usb"), -1);
    EXPECT_EQ(TARVShareFindexSet(1, "missing"), -1);
    EXPECT_EQ(TARVShareFindexSet(1, nullptr), -1);
    EXPECT_TRUE(sqlite_->Calls().empty());

    // A shell that fails without making the database: no index, no rebuild.
    sqlite_->Answer("", 1);
    EXPECT_EQ(TARVShareFindexSet(1, "photo"), -1);
    EXPECT_FALSE(Exists(kDb));
    EXPECT_FALSE(Exists(kQueue));
}

TEST_F(ShareFindexSet, LinkAtTheDatabaseNameIsNotFollowed)
{
    WriteFile("/etc/indexed-target", "keep", 0600);
    // The shell leaves a link where the database should be.
    sqlite_->Script("ln -s /etc/indexed-target \"$1\"");
    EXPECT_EQ(TARVShareFindexSet(1, "photo"), -1);
    EXPECT_EQ(Mode("/etc/indexed-target"), 0600u);
    EXPECT_EQ(ReadFile("/etc/indexed-target"), "keep");
    EXPECT_FALSE(Exists(kQueue));

    // A link planted at the database's folder is replaced by a real folder.
    tarvtest::RemoveAll(kDir);
    tarvtest::MakeDirs("/tmp/planted");
    ASSERT_EQ(symlink("/tmp/planted", kDir.c_str()), 0);
    sqlite_->Script("/usr/bin/sqlite3 \"$@\" < \"$d/calls/$i/input\" || exit 1");
    ASSERT_EQ(TARVShareFindexSet(1, "photo"), 0);
    struct stat st{};
    ASSERT_EQ(lstat(kDir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(Exists("/tmp/planted/TARV@.fileindexdb"));
}

// "@eaDir" is anyone's to write: a user who swaps the database's folder for a link while
// the shell runs leads neither the database nor its queue nor a mode out of the tree.
TEST_F(ShareFindexSet, AFolderSwappedForALinkMeanwhileIsNotFollowed)
{
    tarvtest::MakeDirs("/tmp/planted", 0777);
    WriteFile("/tmp/planted/TARV@.fileindexdb", "", 0600);
    // As the user: the folder moves aside and a link takes its name, and then the shell
    // makes the database.
    sqlite_->Script("setpriv --reuid=4242 --regid=100 --clear-groups sh -c '"
                    "mv " + kDir + " " + kDir + ".moved && ln -s /tmp/planted " + kDir + "' || exit 1\n"
                    "/usr/bin/sqlite3 \"$@\" < \"$d/calls/$i/input\" || exit 1");
    tarvtest::FindexDaemon daemon;
    EXPECT_EQ(TARVShareFindexSet(1, "photo"), 0);
    struct stat st{};
    ASSERT_EQ(lstat(kDir.c_str(), &st), 0);
    ASSERT_TRUE(S_ISLNK(st.st_mode)) << "the swap did not happen";
    EXPECT_EQ(Mode("/tmp/planted/TARV@.fileindexdb"), 0600u);
    EXPECT_EQ(ReadFile("/tmp/planted/TARV@.fileindexdb"), "");
    EXPECT_FALSE(Exists("/tmp/planted/TARV@file_index_queue"));
    // The database went into the folder root had reached, under its new name.
    const std::string moved = kDir + ".moved/TARV@.fileindexdb";
    EXPECT_EQ(Mode(moved), 0777u);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(moved.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "SELECT path, size FROM files", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // With the link in place from the start, it is replaced by a real folder; a link at
    // "@eaDir" itself is refused.
    const std::string eaDir = "/volume1/@eaDir";
    tarvtest::RemoveAll(eaDir);
    tarvtest::MakeDirs("/tmp/planted-ea/photo", 0777);
    ASSERT_EQ(symlink("/tmp/planted-ea", eaDir.c_str()), 0);
    sqlite_->Script("/usr/bin/sqlite3 \"$@\" < \"$d/calls/$i/input\" || exit 1");
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVShareFindexSet(1, "photo"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Refused index folder " + kDir));
    EXPECT_FALSE(Exists("/tmp/planted-ea/photo/TARV@.fileindexdb"));
    EXPECT_FALSE(Exists("/tmp/planted-ea/photo/TARV@file_index_queue"));
}

// A user who swaps the share's index folder for a link to a folder of root's holding files
// of the removed names: turning the index off removes none of them.
TEST_F(ShareFindexSet, OffThroughALinkedFolderRemovesNothingOfRoots)
{
    const std::string rootDir = "/etc/rootidx";
    for (const char *name : {"TARV@.fileindexdb", "TARV@.fileindexdb-journal", "TARV@file_index_queue",
                             "TARV@file_index_queue.tmp"})
        WriteFile(rootDir + "/" + name, "root's own", 0600);
    tarvtest::MakeDirs("/volume1/@eaDir", 0777);
    ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [&] { return symlink(rootDir.c_str(), kDir.c_str()) == 0; }));
    tarvtest::FindexDaemon daemon;
    EXPECT_EQ(TARVShareFindexSet(0, "photo"), 0);
    for (const char *name : {"TARV@.fileindexdb", "TARV@.fileindexdb-journal", "TARV@file_index_queue",
                             "TARV@file_index_queue.tmp"})
        EXPECT_TRUE(Exists(rootDir + "/" + name) && ReadFile(rootDir + "/" + name) == "root's own") << name;
}

class ShareFindexUnsupported : public ::testing::Test {};

TEST_F(ShareFindexUnsupported, NoFileIndexOnThisModel)
{
    shares::Write(kConf, "supportfileindex=\"no\"\n");
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareFindexSet(1, "photo"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_FINDEX_UNSUPPORTED);
}

}  // namespace
