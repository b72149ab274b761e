// The share data moves that copy between volumes (through the staging folder, or straight
// to the target with the source parked and removed), on an appliance with two real ext4
// volumes, the real copy routines, metadata streams and "rm".
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "../../storage/space/space_fixture.h"
#include "share_fixture.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// The entries of a folder, sorted, "/"-terminated for folders.
std::vector<std::string> Tree(const std::string &dir)
{
    // A missing folder makes "cd" fail and "&&" skip the find, so it gives the same empty list as
    // an empty folder; a test that must tell the two apart needs Exists. "%P" prints each path
    // relative to the folder.
    const tarvtest::RunResult r =
        tarvtest::Run({"/bin/sh", "-c", "cd '" + dir + "' && find . -mindepth 1 \\( -type d -printf '%P/\\n' -o -printf '%P\\n' \\) | sort"});
    std::vector<std::string> out;
    // Both -printf formats end an entry with a newline, and the loop relies on that to find the
    // end of the last one.
    for (size_t at = 0; at < r.out.size();) {
        const size_t nl = r.out.find('\n', at);
        out.push_back(r.out.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// chattr +i for as long as the object lives.
class Immutable {
public:
    // While a folder carries the flag, even root cannot create, rename or remove entries directly
    // in it. That makes a rename fail on a volume that is otherwise writable.
    explicit Immutable(std::string path) : path_(std::move(path))
    {
        const tarvtest::RunResult r = tarvtest::Run({"/usr/bin/chattr", "+i", path_});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Runs when the scope ends, also when a fatal assertion leaves the test early; a flag left set
    // would block the clean-up that follows.
    ~Immutable() { tarvtest::Run({"/usr/bin/chattr", "-i", path_}); }
    // A copy would clear the flag at its own end while the first object still counts on it.
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;

private:
    std::string path_;
};

// The callbacks receive nothing of the test's own, so what they share sits in globals. Both must
// be reset before a move that uses them.
int g_progressCalls = 0;
bool g_cut = false;
// During the copy of the last file, the staged copy of the one copied before it is cut short.
int TruncateEarlierFile(int64_t justCopied, int64_t)
{
    ++g_progressCalls;
    // The size tells which file was just copied: 1000 bytes is "a", 3000 is "sub/b". The order of
    // copying is not assumed. If "a" comes first, the call with 1000 looks for "sub/b", finds
    // nothing and does nothing; the call with 3000 then finds the staged "a" and cuts it from 1000
    // bytes to 10.
    const char *earlier = justCopied == 3000 ? "/volume2/@tmp/music/a" : "/volume2/@tmp/music/sub/b";
    // g_cut is set only by a truncate that worked, so one file at most is cut in a move. Returning
    // 0 below lets the copy run on to its end.
    if (!g_cut && (justCopied == 1000 || justCopied == 3000) && access(earlier, F_OK) == 0)
        g_cut = truncate(earlier, 10) == 0;
    return 0;
}
int CountProgress(int64_t, int64_t)
{
    ++g_progressCalls;
    return 0;
}
// Works only together with CountProgress, which raises the counter, and only if the counter was 0
// when the move began.
int CancelAfterFirstFile() { return g_progressCalls > 0 ? 1 : 0; }

class ShareMoveAcross : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        Base();
        spacetest::AddArray("md11", 1, {"sda3", "sdb3"});
        spacetest::AddArray("md12", 1, {"sdc3", "sdd3"});
        spacetest::WriteMap(spacetest::RaidVolume(11, 1) + spacetest::RaidVolume(12, 2));
        // The sizes matter: a file of 24 MiB fits on the 64 MiB source but not on the 16 MiB
        // target, which is how the tests make a copy run out of space.
        volume1_ = std::make_unique<fstest::Volume>("ext4", "/volume1", 0, 64 * fstest::kMiB);
        volume2_ = std::make_unique<fstest::Volume>("ext4", "/volume2", 0, 16 * fstest::kMiB);
        shares::WriteDefaults("");
        g_progressCalls = 0;
    }
    void TearDown() override
    {
        // The volumes go before the base fixture tears down the appliance they were set up on.
        volume2_.reset();
        volume1_.reset();
        SpaceAppliance::TearDown();
    }
    // A share folder with files, a sub-folder and metadata streams on a file and the folder.
    static void MakeShare(const std::string &path)
    {
        WriteFile(path + "/a", std::string(1000, 'a'));
        WriteFile(path + "/sub/b", std::string(3000, 'b'));
        WriteFile(path + "/@eaDir/a@TarvEAStream", "stream of a");
        // The folder's own stream lies beside the folder, not in it: "/volume1/music" splits into
        // "/volume1" and "music", which gives "/volume1/@eaDir/music@TarvEAStream".
        const std::string parent = path.substr(0, path.rfind('/'));
        const std::string base = path.substr(path.rfind('/') + 1);
        WriteFile(parent + "/@eaDir/" + base + "@TarvEAStream", "stream of the folder");
    }
    std::vector<std::string> AclCopies()
    {
        std::vector<std::string> out;
        for (const auto &call : acl_.Calls()) {
            // Four arguments are the tool, "-copy", the source and the target; other calls of the
            // tool are left out.
            if (call.argv.size() == 4 && call.argv[1] == "-copy")
                out.push_back(call.argv[2] + " " + call.argv[3]);
        }
        return out;
    }

    std::unique_ptr<fstest::Volume> volume1_, volume2_;
    tarvtest::StandIn acl_ = tarvtest::InstallStandIn(TARV_COPY_ACL_TOOL);
};

TEST_F(ShareMoveAcross, ThroughTheStagingFolder)
{
    MakeShare("/volume1/music");
    // What an earlier attempt left in the staging folder never reaches the target.
    WriteFile("/volume2/@tmp/music/junk", "left by an earlier attempt");
    TARVCOPYOPT opt{};
    opt.blMove = 1;
    ASSERT_EQ(TARVShareMove("/volume1/music", "/volume2/music", TARV_SHARE_MOVE_THROUGH_TMP, &opt), 0);
    // The move writes to the caller's options: it turns ACL copying on and clears blMove, although
    // the test passed 1. A caller that reuses the struct must set it again.
    EXPECT_EQ(opt.blCopyAcl, 1);
    EXPECT_EQ(opt.blMove, 0);
    // MakeShare puts no stream under "sub", so "sub/@eaDir/" is a folder that the move itself
    // brings about on the target.
    EXPECT_EQ(Tree("/volume2/music"),
              (std::vector<std::string>{"@eaDir/", "@eaDir/a@TarvEAStream", "a", "sub/", "sub/@eaDir/", "sub/b"}));
    EXPECT_EQ(ReadFile("/volume2/music/sub/b"), std::string(3000, 'b'));
    EXPECT_EQ(ReadFile("/volume2/music/@eaDir/a@TarvEAStream"), "stream of a");
    struct stat st{};
    ASSERT_EQ(stat("/volume2/music", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_FALSE(Exists("/volume1/music"));
    EXPECT_FALSE(Exists("/volume1/@tmp/music"));
    EXPECT_FALSE(Exists("/volume2/@tmp/music"));
    const std::vector<std::string> copies = AclCopies();
    // The list is searched, not compared as a whole, since the tool may be asked for other copies
    // too. The pair names the final target, not the staging folder.
    EXPECT_NE(std::find(copies.begin(), copies.end(), "/volume1/music /volume2/music"), copies.end());
}

TEST_F(ShareMoveAcross, FailedCopiesLeaveTheSourceWhole)
{
    // An empty prepare or options means the case needs none; the loop tests each before calling
    // it.
    const struct {
        const char *name;
        std::function<void(ShareMoveAcross *)> prepare;
        std::function<void(TARVCOPYOPT *)> options;
        int code;
        const char *logged;  // a part of the log line that names the fault
    } cases[] = {
        {"read-only target",
         [](ShareMoveAcross *) {
             ASSERT_EQ(mount(nullptr, "/volume2", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
         },
         nullptr, TLIB_ERR_READ_ONLY, "/volume2 is crashed"},
        {"target too small",
         [](ShareMoveAcross *) { WriteFile("/volume1/music/big", std::string(24 << 20, 'x')); }, nullptr,
         TLIB_ERR_COPY, "Failed to copy share to other volume"},
        {"a staged file cut short during the copy", nullptr,
         [](TARVCOPYOPT *o) { o->pfnProgress = TruncateEarlierFile; }, TLIB_ERR_COPY, "/volume2/@tmp/music/"},
        {"cancelled after the first file", nullptr,
         [](TARVCOPYOPT *o) {
             o->pfnProgress = CountProgress;
             o->pfnCancel = CancelAfterFirstFile;
         },
         TLIB_ERR_CANCELLED, "cancelled"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left, such as the 24 MiB file, so each case starts from the
        // same share and an empty target.
        tarvtest::Run({"/bin/rm", "-rf", "/volume1/music", "/volume2/@tmp", "/volume2/music"});
        MakeShare("/volume1/music");
        g_progressCalls = 0;
        g_cut = false;
        if (c.prepare)
            c.prepare(this);
        // Taken after prepare, so a file added there is part of what must survive.
        const std::vector<std::string> before = Tree("/volume1/music");
        TARVCOPYOPT opt{};
        if (c.options)
            c.options(&opt);
        // Without this, a line logged by an earlier case could satisfy the check for this one.
        tarvtest::SyslogClear();
        EXPECT_EQ(TARVShareMove("/volume1/music", "/volume2/music", TARV_SHARE_MOVE_THROUGH_TMP, &opt), -1);
        EXPECT_EQ(TLIBCErrGet(), c.code);
        EXPECT_TRUE(tarvtest::SyslogContains(c.logged));
        EXPECT_EQ(Tree("/volume1/music"), before);
        EXPECT_EQ(ReadFile("/volume1/music/a"), std::string(1000, 'a'));
        EXPECT_FALSE(Exists("/volume2/@tmp/music"));
        EXPECT_FALSE(Exists("/volume2/music"));
        // The clean-up ran while the volume was still writable, so "@tmp" could only be there if
        // the move had made it. The volume must be writable again before the next case, whose
        // clean-up and copy need it.
        if (c.code == TLIB_ERR_READ_ONLY) {
            EXPECT_FALSE(Exists("/volume2/@tmp"));
            ASSERT_EQ(mount(nullptr, "/volume2", nullptr, MS_REMOUNT, nullptr), 0);
        }
    }
}

TEST_F(ShareMoveAcross, StraightToTheTargetThenParkAndRemove)
{
    MakeShare("/volume1/music");
    // The options may be null for this step.
    ASSERT_EQ(TARVShareMove("/volume1/music", "/volume2/music", TARV_SHARE_MOVE_DIRECT, nullptr), 0);
    EXPECT_EQ(Tree("/volume2/music"),
              (std::vector<std::string>{"@eaDir/", "@eaDir/a@TarvEAStream", "a", "sub/", "sub/@eaDir/", "sub/b"}));
    EXPECT_FALSE(Exists("/volume1/music"));
    // The parked source is gone again from "@tmp". The check on "/volume2" after it shows that
    // this step stages nothing on the target.
    EXPECT_EQ(Tree("/volume1/@tmp"), std::vector<std::string>{});
    EXPECT_FALSE(Exists("/volume2/@tmp"));

    // Parking that fails does not fail a move whose copy succeeded; the source stays.
    tarvtest::Run({"/bin/rm", "-rf", "/volume2/music"});
    MakeShare("/volume1/music");
    {
        // Taking "music" out of "/volume1" changes the entries of that folder, which the flag
        // forbids. The inner scope lifts the flag before the rest of the test writes there again.
        Immutable frozen("/volume1");
        EXPECT_EQ(TARVShareMove("/volume1/music", "/volume2/music", TARV_SHARE_MOVE_DIRECT, nullptr), 0);
    }
    EXPECT_EQ(ReadFile("/volume2/music/a"), std::string(1000, 'a'));
    EXPECT_EQ(ReadFile("/volume1/music/a"), std::string(1000, 'a'));

    // A copy that fails fails the move, and the source stays.
    WriteFile("/volume1/music/big", std::string(24 << 20, 'x'));
    tarvtest::Run({"/bin/rm", "-rf", "/volume2/music"});
    EXPECT_EQ(TARVShareMove("/volume1/music", "/volume2/music", TARV_SHARE_MOVE_DIRECT, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_COPY);
    EXPECT_EQ(ReadFile("/volume1/music/a"), std::string(1000, 'a'));
}

TEST_F(ShareMoveAcross, ParkingUnderTmp)
{
    MakeShare("/volume1/music");
    char buf[4096] = "";
    // The parked name ends in the time in whole seconds. Reading the clock before and after the
    // call bounds it without assuming that the second stays the same.
    const long before = static_cast<long>(time(nullptr));
    ASSERT_EQ(TARVShareMove2Tmp("/volume1/music", buf, sizeof buf), 0);
    const long after = static_cast<long>(time(nullptr));
    const std::string parked(buf);
    const std::string prefix = "/volume1/@tmp/music.";
    ASSERT_EQ(parked.compare(0, prefix.size(), prefix), 0) << parked;
    const long when = std::stol(parked.substr(prefix.size()));
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
    EXPECT_FALSE(Exists("/volume1/music"));
    EXPECT_EQ(ReadFile(parked + "/a"), std::string(1000, 'a'));
    // The folder's stream is renamed along with it, so it is looked up by the new name, time
    // included, and must be gone under the old one.
    EXPECT_EQ(ReadFile("/volume1/@tmp/@eaDir/music." + std::to_string(when) + "@TarvEAStream"),
              "stream of the folder");
    EXPECT_FALSE(Exists("/volume1/@eaDir/music@TarvEAStream"));

    // With a size of 10 even the fixed part "/volume2/@tmp/c.", 16 characters, is too long.
    // "/volume2/a/b" would need a folder "a" below "@tmp", which nobody has made.
    const struct {
        const char *path;
        int cb;
        int code;
    } refused[] = {
        // Parking keeps the path below "@tmp": its parent there must exist.
        {"/volume2/a/b", 4096, TLIB_ERR_MOVE_INTO_PLACE},
        // A parked path that does not fit is never cut.
        {"/volume2/c", 10, TLIB_ERR_BUF_TOO_SMALL},
        {"/volume2/c", 0, TLIB_ERR_BUF_TOO_SMALL},
        {"/elsewhere/c", 4096, TLIB_ERR_SHARE_PATH},
    };
    WriteFile("/volume2/a/b/f", "f");
    WriteFile("/volume2/c/f", "f");
    for (const auto &c : refused) {
        // Resetting the code keeps one row's error from passing for the next row's.
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVShareMove2Tmp(c.path, buf, c.cb), -1) << c.path;
        EXPECT_EQ(TLIBCErrGet(), c.code) << c.path;
    }
    EXPECT_EQ(ReadFile("/volume2/a/b/f"), "f");
    EXPECT_EQ(ReadFile("/volume2/c/f"), "f");
}

TEST_F(ShareMoveAcross, UnknownStepsTouchNothing)
{
    MakeShare("/volume1/music");
    for (int step : {0, 5, 6, 7, 9, -1}) {
        // An arbitrary code that must come back unchanged: an unknown step returns -1 but sets no
        // error, so callers cannot learn the reason from TLIBCErrGet.
        TLIBCErrSetCode(0x1234);
        EXPECT_EQ(TARVShareMove("/volume1/music", "/volume2/music", step, nullptr), -1) << step;
        EXPECT_EQ(TLIBCErrGet(), 0x1234) << step;
    }
    EXPECT_TRUE(Exists("/volume1/music/a"));
    EXPECT_FALSE(Exists("/volume2/music"));
    EXPECT_FALSE(Exists("/volume2/@tmp"));
}

}  // namespace
