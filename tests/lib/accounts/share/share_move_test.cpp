// The parts of a share's data move that do not copy: the staging paths, the staged data
// moved into place, the staging clean-up, folder removal and the destination folder, on a
// real ext4 volume at "/volume1" with the real "rm" and metadata streams.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "as_user.h"
#include "planted.h"
#include "share_fixture.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Uses lstat, so a link is judged by its own mode and not by that of the folder it points to. If
// the call fails, the test is marked failed and the zeroed struct gives 0.
mode_t Mode(const std::string &path)
{
    struct stat st{};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// chattr +i for as long as the object lives.
class Immutable {
public:
    // Set on a folder, the flag stops root from adding, renaming or removing its entries; set on a
    // file, it stops the file from being removed. The tests use the first to fail a rename and the
    // second to fail a removal.
    explicit Immutable(std::string path) : path_(std::move(path))
    {
        const tarvtest::RunResult r = tarvtest::Run({"/usr/bin/chattr", "+i", path_});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // The flag must be gone before later steps delete or replace the path, so the object's scope
    // decides when that becomes possible.
    ~Immutable() { tarvtest::Run({"/usr/bin/chattr", "-i", path_}); }
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;

private:
    std::string path_;
};

TEST(ShareMovePaths, VolumePartAndBaseName)
{
    // The size counts the closing null byte: "/volume1" has 8 characters, so a buffer of 8 is
    // refused and one of 9 is just enough. A size of 0 is a bad parameter, not a buffer that is
    // too small.
    const struct {
        const char *path;
        bool usbVolumes;
        int cb;
        int rc;
        const char *part;
        int code;  // of a failure
    } cases[] = {
        {"/volume1/music/a", false, 4096, 0, "/volume1", 0},
        {"/volume1/music/a", true, 4096, 0, "/volume1/music", 0},
        {"/volumeUSB1/usbshare1/a", true, 4096, 0, "/volumeUSB1/usbshare1", 0},
        // The USB models' volumes have two components: a plain volume path has no part.
        {"/volume1/share", true, 4096, -1, "", TLIB_ERR_BAD_PARAMETER},
        {"/volume1", false, 4096, -1, "", TLIB_ERR_BAD_PARAMETER},
        // A part that does not fit is an error, never a shorter path.
        {"/volume1/music/a", false, 8, -1, "", TLIB_ERR_BUF_TOO_SMALL},
        {"/volume1/music/a", false, 9, 0, "/volume1", 0},
        {"/volume1/music/a", false, 0, -1, "", TLIB_ERR_BAD_PARAMETER},
    };
    for (const auto &c : cases) {
        // The setting changes from row to row within one process, and the expected part changes
        // with it, so the function must not hold on to an earlier answer.
        shares::WriteDefaults(c.usbVolumes ? "support_usb_volume=\"yes\"\n" : "");
        char buf[4096] = "";
        TLIBCErrSetCode(0);
        EXPECT_EQ(ShareMoveVolumePathGet(c.path, buf, c.cb), c.rc) << c.path << " " << c.cb;
        if (c.rc != 0) {
            // The buffer is compared only after success; what it holds after a failure is left
            // open.
            EXPECT_EQ(TLIBCErrGet(), c.code) << c.path << " " << c.cb;
        } else {
            EXPECT_STREQ(buf, c.part) << c.path;
        }
    }

    // Eight bytes hold "music" with its null byte, 6 in all, but not "musicals", which needs 9. A
    // name without any slash is refused as a bad parameter.
    char base[8] = "";
    EXPECT_EQ(ShareMoveBaseNameGet("/volume1/a/music", base, sizeof base), 0);
    EXPECT_STREQ(base, "music");
    TLIBCErrSetCode(0);
    EXPECT_EQ(ShareMoveBaseNameGet("/volume1/a/musicals", base, sizeof base), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_EQ(ShareMoveBaseNameGet("music", base, sizeof base), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// Gives each test a fresh ext4 volume at "/volume1" and a folder "/canary" outside it, which shows
// whether a removal has reached beyond the volume. Stage plays the part of the copy step, so the
// tests can start with data that is already staged.
class ShareMove : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::StandInCallsForget();  // the tool calls of earlier tests of the process
        shares::WriteDefaults("");
        volume_ = std::make_unique<fstest::Volume>("ext4", "/volume1");
        MakeDirs("/canary");
        WriteFile("/canary/keep", "keep");
    }
    void TearDown() override { volume_.reset(); }

    // A staged copy of a folder with a file and a metadata stream on each.
    static void Stage(const std::string &base, const std::string &text = "staged")
    {
        // Writes the three places a staged share occupies: its files, the streams of its files
        // inside it, and the stream of the folder itself, which lies beside it in "@tmp/@eaDir".
        // Moving or cleaning the staging has to deal with the last one separately.
        WriteFile("/volume1/@tmp/" + base + "/f", text);
        WriteFile("/volume1/@tmp/" + base + "/@eaDir/f@TarvEAStream", "file stream");
        WriteFile("/volume1/@tmp/@eaDir/" + base + "@TarvEAStream", "folder stream");
    }
    // The ACL copies asked of the tool (the metadata folders ask it for their own ACL).
    std::vector<std::string> AclCopies()
    {
        std::vector<std::string> out;
        for (const auto &call : acl_.Calls()) {
            // The size is tested first, so a call without arguments is not read past its end.
            if (call.argv.size() < 2 || call.argv[1] != "-copy")
                continue;
            std::string line;
            // Starts at 1 to leave out the tool's own path; a recorded call then reads "-copy
            // /volume1/old /volume1/new".
            for (size_t i = 1; i < call.argv.size(); ++i)
                line += (i > 1 ? " " : "") + call.argv[i];
            out.push_back(line);
        }
        return out;
    }

    std::unique_ptr<fstest::Volume> volume_;
    tarvtest::StandIn acl_ = tarvtest::InstallStandIn("/usr/tarv/bin/tarvacltool");
};

TEST_F(ShareMove, StagedDataTakesThePlaceOfTheOldFolder)
{
    WriteFile("/volume1/old/f", "old");
    WriteFile("/volume1/new/stale", "whatever stood at the target");
    Stage("new");
    WriteFile("/volume1/@tmp/other/f", "another move's staging");

    // The staging folder is not passed in: it follows from the target's volume and base name, here
    // "/volume1/@tmp/new". Only that name may be taken from "@tmp", which is why another move's
    // data stands next to it.
    ASSERT_EQ(ShareMoveFromTmp("/volume1/old", "/volume1/new"), 0);
    EXPECT_EQ(ReadFile("/volume1/new/f"), "staged");
    EXPECT_FALSE(Exists("/volume1/new/stale"));
    EXPECT_EQ(ReadFile("/volume1/new/@eaDir/f@TarvEAStream"), "file stream");
    EXPECT_EQ(ReadFile("/volume1/@eaDir/new@TarvEAStream"), "folder stream");
    EXPECT_FALSE(Exists("/volume1/@tmp/new"));
    EXPECT_FALSE(Exists("/volume1/@tmp/@eaDir/new@TarvEAStream"));
    EXPECT_FALSE(Exists("/volume1/old"));
    EXPECT_EQ(ReadFile("/volume1/@tmp/other/f"), "another move's staging");
    EXPECT_EQ(Mode("/volume1/new"), 0777u);
    // The ACL is copied from the old folder, not from the staged one, and exactly once.
    EXPECT_EQ(AclCopies(), std::vector<std::string>{"-copy /volume1/old /volume1/new"});
}

TEST_F(ShareMove, DatabaseFolderIsTheServersAlone)
{
    // Something that is not a folder stands where the database folder's parent belongs.
    WriteFile("/volume1/@database", "not a folder");
    // The source has the same base name as the target, "mysql", but lies in another folder, so it
    // counts as an old folder and must be gone at the end.
    WriteFile("/volume1/old/mysql/ibdata", "db");
    Stage("mysql");
    ASSERT_EQ(ShareMoveFromTmp("/volume1/old/mysql", "/volume1/@database/mysql"), 0);
    EXPECT_EQ(ReadFile("/volume1/@database/mysql/f"), "staged");
    // Both the parent and the database folder get 0700 where an ordinary share gets 0777, and no
    // ACL is copied, since that could open the folder to others.
    EXPECT_EQ(Mode("/volume1/@database"), 0700u);
    EXPECT_EQ(Mode("/volume1/@database/mysql"), 0700u);
    EXPECT_EQ(AclCopies(), std::vector<std::string>{});
    EXPECT_FALSE(Exists("/volume1/old/mysql"));
}

TEST_F(ShareMove, FailedRenameKeepsTheOnlyWholeCopy)
{
    const struct {
        const char *what;
        const char *src;
        bool stagedKept;
    } cases[] = {
        // The old folder is whole: the staged copy goes.
        {"another folder", "/volume1/old", false},
        // The place was the old folder itself and was emptied: the staged copy is all
        // that is left of the data.
        {"the same folder", "/volume1/a/new", true},
    };
    for (const auto &c : cases) {
        // Both folders are built anew in each round, because the case before may have kept or
        // removed the staged copy.
        tarvtest::RemoveAll("/volume1/@tmp");
        tarvtest::RemoveAll("/volume1/a");
        WriteFile("/volume1/old/f", "old");
        MakeDirs("/volume1/a");
        Stage("new");
        {
            // Nothing can be renamed into "/volume1/a" while the flag is on it. The block ends
            // before the checks, so RemoveAll can delete the folder in the next round.
            Immutable parent("/volume1/a");
            TLIBCErrSetCode(0);
            EXPECT_EQ(ShareMoveFromTmp(c.src, "/volume1/a/new"), -1) << c.what;
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_MOVE_INTO_PLACE) << c.what;
        }
        // The source decides: with "/volume1/old" the data still exists there and the staged copy
        // may go, but when source and target are one path the staged copy has to stay.
        EXPECT_EQ(Exists("/volume1/@tmp/new/f"), c.stagedKept) << c.what;
        EXPECT_EQ(ReadFile("/volume1/old/f"), "old") << c.what;
        EXPECT_FALSE(Exists("/volume1/a/new")) << c.what;
    }
}

TEST_F(ShareMove, SameFolderWrittenTwoWaysIsNotRemoved)
{
    // A plain comparison of the strings would take each spelling for a different folder and remove
    // it as the old one, and with it the data just moved in. The staged text is the spelling
    // itself, so each round proves that its own data arrived.
    for (const char *src : {"/volume1/a/", "/volume1//a", "/volume1/a//"}) {
        Stage("a", src);
        ASSERT_EQ(ShareMoveFromTmp(src, "/volume1/a"), 0) << src;
        EXPECT_EQ(ReadFile("/volume1/a/f"), src) << src;
    }
}

TEST_F(ShareMove, ArgumentsOutsideTheVolumesAreRefused)
{
    Stage("new");
    // Either path may be null or lie outside the volumes. Each pair has one bad side only, so both
    // are shown to be checked.
    for (const auto &args : std::vector<std::pair<const char *, const char *>>{
             {nullptr, "/volume1/new"}, {"/volume1/old", nullptr}, {"/etc", "/volume1/new"}, {"/volume1/old", "/new"}}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(ShareMoveFromTmp(args.first, args.second), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    // The refusals come before anything is touched: the staged data is still there.
    EXPECT_TRUE(Exists("/volume1/@tmp/new/f"));
    TLIBCErrSetCode(0);
    EXPECT_EQ(ShareMoveTmpClean(nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(ShareMove, TmpCleanRemovesOnlyItsOwnStagingFolder)
{
    Stage("new");
    WriteFile("/volume1/@tmp/other/f", "another move's staging");
    WriteFile("/volume1/new/f", "target");
    // The argument is the target, from which the staging path is worked out; the target folder
    // itself must stay as it is.
    ASSERT_EQ(ShareMoveTmpClean("/volume1/new"), 0);
    EXPECT_FALSE(Exists("/volume1/@tmp/new"));
    EXPECT_FALSE(Exists("/volume1/@tmp/@eaDir/new@TarvEAStream"));
    EXPECT_EQ(ReadFile("/volume1/@tmp/other/f"), "another move's staging");
    EXPECT_EQ(ReadFile("/volume1/new/f"), "target");
    // Nothing staged is nothing to do.
    EXPECT_EQ(ShareMoveTmpClean("/volume1/new"), 0);
}

TEST_F(ShareMove, RemoveDirTouchesOnlyFoldersBelowAVolumeRoot)
{
    WriteFile("/volume1/keep/f", "keep");
    WriteFile("/volume1/file", "a file, not a folder");
    MakeDirs("/volumeX");
    WriteFile("/volumeX/f", "x");
    // A path that is not fit for removal is left alone and the call still returns 1. Among them
    // are a volume root with or without a slash, paths with "." or "..", a doubled slash, a plain
    // file, and a good path with type 1.
    const struct {
        const char *path;
        int type;
    } kept[] = {
        {"/volume1/../canary", 0}, {"/volume1", 0},        {"/volume1/", 0},        {"/volumeX", 0},
        {"/volume1/./keep", 0},    {"/volume1//keep", 0},  {"/volume1/keep/..", 0}, {"/canary", 0},
        {"/volume1/file", 0},      {"/volume1/keep", 1},   {"/volume1/missing", 0},
    };
    for (const auto &c : kept)
        EXPECT_EQ(SHAREIRemoveDir(c.path, c.type), 1) << c.path;
    EXPECT_EQ(ReadFile("/canary/keep"), "keep");
    EXPECT_EQ(ReadFile("/volume1/keep/f"), "keep");
    EXPECT_EQ(ReadFile("/volume1/file"), "a file, not a folder");
    EXPECT_EQ(ReadFile("/volumeX/f"), "x");

    // The metadata goes whatever the caller's working folder: "/" is the sandbox's overlay,
    // a file system that holds no metadata of its own.
    WriteFile("/volume1/@eaDir/keep@TarvEAStream", "folder stream");
    // The working folder belongs to the whole process, so it is saved and put back for the tests
    // that follow.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir("/"), 0);
    // A single slash at the end is accepted, unlike the doubled slash inside "/volume1//keep"
    // above. The folder goes, and its stream in "/volume1/@eaDir" goes with it.
    EXPECT_EQ(SHAREIRemoveDir("/volume1/keep/", 0), 1);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_FALSE(Exists("/volume1/keep"));
    EXPECT_FALSE(Exists("/volume1/@eaDir/keep@TarvEAStream"));

    TLIBCErrSetCode(0);
    EXPECT_EQ(SHAREIRemoveDir(nullptr, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TLIBCErrSetCode(0);
    // The same path with type 0 returned 1 above, so it is the negative type that is refused here.
    EXPECT_EQ(SHAREIRemoveDir("/volume1/file", -1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(ShareMove, FailedRemovalIsLoggedAndKeepsTheMetadata)
{
    WriteFile("/volume1/dir/locked", "locked");
    WriteFile("/volume1/dir/other", "other");
    WriteFile("/volume1/@eaDir/dir@TarvEAStream", "folder stream");
    // Declared last, so the flag is lifted when the test body ends, before TearDown takes the
    // volume away.
    Immutable locked("/volume1/dir/locked");
    TLIBCErrSetCode(0);
    // The result is 1 here too, as it is after a removal that worked; only the error code tells
    // that the folder is still there.
    EXPECT_EQ(SHAREIRemoveDir("/volume1/dir", 0), 1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_WRITE);
    EXPECT_EQ(ReadFile("/volume1/dir/locked"), "locked");
    EXPECT_EQ(ReadFile("/volume1/@eaDir/dir@TarvEAStream"), "folder stream");
}

TEST_F(ShareMove, DestFolderKeptOrMadeAnew)
{
    WriteFile("/volume1/@tmp/busy/f", "another move");
    // With 1 as the second argument an existing folder keeps its content; with 0, as in the next
    // call, it is emptied or replaced.
    ASSERT_EQ(TARVShareSetDestFolder("/volume1/@tmp", 1, 0777), 0);
    EXPECT_EQ(ReadFile("/volume1/@tmp/busy/f"), "another move");

    ASSERT_EQ(TARVShareSetDestFolder("/volume1/@tmp", 0, 0750), 0);
    EXPECT_FALSE(Exists("/volume1/@tmp/busy"));
    // Only the bits asked for are checked, so further bits in the mode do not fail the test.
    EXPECT_EQ(Mode("/volume1/@tmp") & 0750u, 0750u);

    ASSERT_EQ(TARVShareSetDestFolder("/volume1/fresh", 1, 0755), 0);
    EXPECT_TRUE(Exists("/volume1/fresh"));

    // "/volume1/missing/child" shows that a single level is made: a missing parent is an error.
    const struct {
        const char *path;
        int code;
    } refused[] = {
        {nullptr, TLIB_ERR_BAD_PARAMETER},
        {"", TLIB_ERR_BAD_PARAMETER},
        {"/volume1/missing/child", TLIB_ERR_MKDIR},
    };
    for (const auto &c : refused) {
        TLIBCErrSetCode(0);
        // The message must not stream a null path, hence the substitute text.
        EXPECT_EQ(TARVShareSetDestFolder(c.path, 1, 0777), -1) << (c.path ? c.path : "NULL");
        EXPECT_EQ(TLIBCErrGet(), c.code) << (c.path ? c.path : "NULL");
    }
}

// A share user has put a link to a folder of root's where a folder of the share stood, on
// the way to the folder root removes or makes, or at its name: root's folder keeps every
// entry and nothing is made in it; the user's link stays.
TEST_F(ShareMove, ALinkOnTheWayLeavesRootsFolderOutsideAlone)
{
    constexpr char kRootDir[] = "/etc/rootdir";
    const std::string link = "/volume1/share/link";
    const struct {
        const char *name;
        std::function<int()> call;
        // Results differ by function: a removal that fails still returns 1 and reports through the
        // error code, while the folder calls return -1.
        int result;
        int code;
        const char *logged;
    } cases[] = {
        {"removal below the link", [] { return SHAREIRemoveDir("/volume1/share/link/dir", 0); }, 1, TLIB_ERR_WRITE,
         "Failed to remove /volume1/share/link/dir"},
        {"a folder made anew below the link", [] { return TARVShareSetDestFolder("/volume1/share/link/dir", 0, 0755); },
         -1, TLIB_ERR_MKDIR, "Failed to mkdir : /volume1/share/link/dir , reason="},
        {"a folder made below the link", [] { return TARVShareSetDestFolder("/volume1/share/link/new", 1, 0755); }, -1,
         TLIB_ERR_MKDIR, "Failed to mkdir : /volume1/share/link/new , reason="},
        {"the link kept as the folder", [] { return TARVShareSetDestFolder("/volume1/share/link", 1, 0777); }, -1,
         TLIB_ERR_MKDIR, "Failed to mkdir : /volume1/share/link , reason="},
    };
    MakeDirs("/volume1/share");
    // The other user needs write access to the share to put the link there.
    ASSERT_EQ(chmod("/volume1/share", 0777), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tarvtest::RemoveAll(kRootDir);
        WriteFile(std::string(kRootDir) + "/dir/f", "root's file\n", 0600);
        // With 0700 the mode check below has something to detect: a call that followed the link
        // and applied its own 0777 or 0755 would change it.
        ASSERT_EQ(chmod(kRootDir, 0700), 0);
        const auto before = tarvtest::TreeSnapshot(kRootDir);
        ::unlink(link.c_str());
        // The user, not root, owns the link. The old link is removed first, since symlink fails on
        // a name that exists.
        ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [&] { return symlink(kRootDir, link.c_str()) == 0; }));

        tarvtest::SyslogClear();
        TLIBCErrSetCode(0);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(TLIBCErrGet(), c.code);
        EXPECT_TRUE(tarvtest::SyslogContains(c.logged));
        EXPECT_EQ(tarvtest::TreeSnapshot(kRootDir), before);
        EXPECT_EQ(Mode(kRootDir), 0700u);
        struct stat st{};
        // lstat looks at the link itself; stat would follow it and report root's folder.
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
}

}  // namespace
