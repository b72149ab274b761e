/*
 * Exercises the folder helpers on real files and mounts: making a path with its owners and modes,
 * adding up the file sizes of a tree, comparing that sum with the free space of a target, and
 * unmounting what is mounted inside a share. Trees are built at fixed paths, so leftovers there
 * would change the results. The umask, the descriptor limit and the working directory belong to
 * the whole process, so the tests put back what they change and check that the calls do so too.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "fs_fixture.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv_test.h"

namespace {

const std::string T = "/tmp/mkdirp";

// The defaults are what a path that cannot be read gives: no directory, with mode and owners at
// zero.
struct StatOf {
    bool dir = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
StatOf Stat(const std::string &path)
{
    // lstat does not follow a final link, so a link to a directory is not taken for one. The mask
    // 07777 drops the file type and keeps the permission, setuid, setgid and sticky bits.
    struct stat st{};
    StatOf s;
    if (lstat(path.c_str(), &st) == 0)
        s = {S_ISDIR(st.st_mode), st.st_mode & 07777, st.st_uid, st.st_gid};
    return s;
}

TEST(FsMkdirP, CreatesPartsOwnersAndModes)
{
    // A uid, gid or mode of -1 asks for nothing special. code and err are compared for failing
    // cases, the want fields for succeeding ones. stopAt is where the returned pointer must stand
    // within path: for the inner file it is 15, the length of "/tmp/mkdirp/a/b", just before "/c".
    struct Case {
        const char *what;
        std::string path;
        int replace, uid, gid, mode;
        mode_t umaskValue;
        int result, code, err;
        size_t stopAt;  // offset into path
        mode_t wantMode;
        uid_t wantUid;
        gid_t wantGid;
    };
    const std::string abc = T + "/a/b/c";
    const size_t afterB = (T + "/a/b").size();
    // With mode -1 the umask decides, as in 0777 & ~027 = 0750. A directory that already exists
    // keeps its mode 0700 and owner 1234, though the call asks for 0777 and uid 0.
    const Case cases[] = {
        {"inner file", abc, 0, -1, -1, -1, 022, -1, TLIB_ERR_INNER_NOT_DIR, ENOTDIR, afterB, 0, 0, 0},
        {"inner file replaced", abc, 1, -1, -1, -1, 022, 0, 0, 0, abc.size(), 0755, 0, 0},
        {"last a file", T + "/f", 0, -1, -1, -1, 022, -1, TLIB_ERR_NOT_A_DIR, EEXIST, (T + "/f").size(), 0, 0, 0},
        {"existing kept", T + "/kept", 0, 0, 0, 0777, 0, 0, 0, 0, (T + "/kept").size(), 0700, 1234, 0},
        {"exact mode", T + "/m/n", 0, -1, -1, 0750, 022, 0, 0, 0, (T + "/m/n").size(), 0750, 0, 0},
        {"umask mode", T + "/u", 0, -1, -1, -1, 027, 0, 0, 0, (T + "/u").size(), 0750, 0, 0},
        {"owner", T + "/o/p", 0, 1234, -1, 0755, 022, 0, 0, 0, (T + "/o/p").size(), 0755, 1234, getegid()},
        {"trailing slash", T + "/x/", 0, -1, -1, -1, 022, 0, 0, 0, (T + "/x").size(), 0755, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The tree is rebuilt for each case because a call may change it, as when the file at a/b
        // is replaced by a directory.
        tarvtest::RemoveAll(T);
        tarvtest::MakeDirs(T);
        tarvtest::MakeDirs(T + "/a");
        tarvtest::WriteFile(T + "/a/b", "file");
        tarvtest::WriteFile(T + "/f", "file");
        tarvtest::MakeDirs(T + "/kept");
        chmod((T + "/kept").c_str(), 0700);
        ASSERT_EQ(chown((T + "/kept").c_str(), 1234, 0), 0);

        // Set after the tree is built, so that the mask under test does not shape the fixture.
        const mode_t before = umask(c.umaskValue);
        const char *stop = nullptr;
        errno = 0;
        EXPECT_EQ(TARVFSMkdirP(c.path.c_str(), &stop, c.replace, c.uid, c.gid, c.mode), c.result);
        // umask() returns the mask it replaces, so this one call both checks what TARVFSMkdirP
        // left behind and puts the test's own mask back.
        EXPECT_EQ(umask(before), c.umaskValue);  // restored
        // Compares addresses, not text: the pointer must lead into the very string that was
        // passed.
        EXPECT_EQ(stop, c.path.c_str() + c.stopAt);
        if (c.result != 0) {
            EXPECT_EQ(TLIBCErrGet(), c.code);
            EXPECT_EQ(errno, c.err);
            continue;
        }
        // With a trailing slash lstat would follow a final link. The size check keeps a bare "/"
        // from becoming empty.
        std::string created = c.path;
        while (created.size() > 1 && created.back() == '/')
            created.pop_back();
        const StatOf s = Stat(created);
        EXPECT_TRUE(s.dir);
        EXPECT_EQ(s.mode, c.wantMode);
        EXPECT_EQ(s.uid, c.wantUid);
        EXPECT_EQ(s.gid, c.wantGid);
    }
    // All three of the replaced path are directories.
    tarvtest::RemoveAll(T);
    tarvtest::MakeDirs(T + "/a");
    tarvtest::WriteFile(T + "/a/b", "file");
    // The stop pointer is optional, so null is passed here.
    ASSERT_EQ(TARVFSMkdirP(abc.c_str(), nullptr, 1, -1, -1, -1), 0);
    EXPECT_TRUE(Stat(T + "/a").dir && Stat(T + "/a/b").dir && Stat(abc).dir);

    // A null path and an empty one fail on different conditions, so the log must show a line for
    // both.
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVFSMkdirP(nullptr, nullptr, 0, -1, -1, -1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVFSMkdirP("", nullptr, 0, -1, -1, -1), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != szPath)=[0]"));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (0 != *szPath)=[0]"));
}

// Files of 1, 10 and 100 bytes at depths 0 to 2, left-out dot entries, a FIFO, and links
// to a 7-byte file and to a directory outside the tree, which count nothing: a user of a
// share must not lead root's count out of it.
TEST(FsFullDirSize, AddsTheRegularFilesOfTheTree)
{
    const std::string d = "/tmp/tree";
    tarvtest::MakeDirs(d + "/s1/s2");
    tarvtest::MakeDirs("/tmp/elsewhere");
    // The sizes differ so that a wrong total tells its cause: 111 is right, 118 means the link to
    // the 7-byte file was followed, and 141 that the linked directory was entered.
    tarvtest::WriteFile(d + "/one", "1");
    tarvtest::WriteFile(d + "/s1/ten", std::string(10, 'x'));
    tarvtest::WriteFile(d + "/s1/s2/hundred", std::string(100, 'x'));
    tarvtest::WriteFile(d + "/.dot", std::string(1000, 'x'));
    tarvtest::MakeDirs(d + "/.dotdir");
    tarvtest::WriteFile(d + "/.dotdir/big", std::string(2000, 'x'));
    tarvtest::WriteFile("/tmp/elsewhere/seven", std::string(7, 'x'));
    tarvtest::WriteFile("/tmp/linked/file", std::string(30, 'x'));
    ASSERT_EQ(symlink("/tmp/elsewhere/seven", (d + "/s1/link7").c_str()), 0);
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/tmp/linked", (d + "/s1/s2/dirlink").c_str()), 0);

    // A walk that changes directory to get around must come back to where the caller was.
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    EXPECT_EQ(TARVFSGetFullDirSize(d.c_str()), 1u + 10 + 100);
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
    EXPECT_STREQ(after, before);

    // A link back up the tree ends.
    ASSERT_EQ(symlink(d.c_str(), (d + "/s1/s2/up").c_str()), 0);
    EXPECT_EQ(TARVFSGetFullDirSize(d.c_str()), 1u + 10 + 100);
    // The folder named may itself be reached through a link: it is the caller's.
    ASSERT_EQ(symlink(d.c_str(), "/tmp/tree-link"), 0);
    EXPECT_EQ(TARVFSGetFullDirSize("/tmp/tree-link"), 1u + 10 + 100);

    // An empty tree has size 0 as well, so the error code is what marks these as failures.
    EXPECT_EQ(TARVFSGetFullDirSize("/tmp/missing"), 0u);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PATH_FORM);
    EXPECT_EQ(TARVFSGetFullDirSize((d + "/one").c_str()), 0u);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PATH_FORM);
    EXPECT_EQ(TARVFSGetFullDirSize(""), 0u);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// A tree deeper than the process has descriptors for is counted whole, and a folder whose
// path would pass 4,096 bytes adds nothing.
TEST(FsFullDirSize, DeepTreesWithFewDescriptors)
{
    std::string deepest = "/tmp/deep";
    // 400 levels make a path of 809 bytes, well within the path limit, so that descriptors alone
    // are put to the test.
    for (int i = 0; i < 400; ++i)
        deepest += "/d";
    tarvtest::MakeDirs(deepest);
    tarvtest::WriteFile(deepest + "/f", std::string(5, 'x'));
    // A folder at a path of 4,024 bytes, holding one of 4,125.
    std::string far = "/tmp/far";
    // Sixteen components of 251 bytes with their slashes, after the 8 of "/tmp/far", give 8 + 16 *
    // 251 = 4024.
    for (int i = 0; i < 16; ++i)
        far += "/" + std::string(250, char('a' + i));
    ASSERT_EQ(far.size(), 4024u);
    tarvtest::MakeDirs(far);
    tarvtest::WriteFile("/tmp/far/one", "1");
    tarvtest::WriteFile(far + "/near", "22");
    // The inner folder's full path is too long for the kernel, so the shell first changes into
    // far, which it receives as $0, and then uses relative names.
    ASSERT_EQ(tarvtest::Run({"/bin/sh", "-c", "cd \"$0\" && mkdir " + std::string(100, 'q') + " && echo zz >" +
                                                  std::string(100, 'q') + "/z",
                             far})
                  .status,
              0);
    struct rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // The soft limit alone is lowered, which lets the process raise it again. A walk holding one
    // descriptor per level would run out long before level 400.
    low.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const uint64_t deep = TARVFSGetFullDirSize("/tmp/deep");
    // Put back before the result is checked, so that a wrong count does not leave the later tests
    // with 32 descriptors.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(deep, 5u);
    // One byte from "one" and two from "near". The three bytes of "zz" and its newline would make
    // it 6.
    EXPECT_EQ(TARVFSGetFullDirSize("/tmp/far"), 3u);
}

TEST(FsCheckTargetFolderSize, ComparesTheTreeWithTheFreeSpace)
{
    auto target = fstest::Tmpfs("/volume2", "1m");
    const uint64_t avail = TARVFSGetFSAvailSize("/volume2");
    ASSERT_GT(avail, 0u);
    // Tests both sides of the limit: a tree of exactly the free space fits and gives 0, one byte
    // more gives 1. The second argument is a folder between volume and name, left out when null.
    tarvtest::WriteFile("/volume1/@appstore/app/data", std::string(avail, 'x'));
    tarvtest::WriteFile("/volume1/big/data", std::string(avail + 1, 'x'));
    EXPECT_EQ(CheckTargetFolderSize("app", "@appstore", "/volume1", "/volume2"), 0);
    EXPECT_EQ(CheckTargetFolderSize("big", nullptr, "/volume1", "/volume2"), 1);
    // A tree that does not exist yet fits.
    EXPECT_EQ(CheckTargetFolderSize("none", nullptr, "/volume1", "/volume2"), 0);

    EXPECT_EQ(CheckTargetFolderSize("", nullptr, "/volume1", "/volume2"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("CheckTargetFolderSize("));
    EXPECT_TRUE(tarvtest::SyslogContains(") Bad parameters."));
    EXPECT_EQ(CheckTargetFolderSize("app", nullptr, nullptr, "/volume2"), -1);
    EXPECT_EQ(CheckTargetFolderSize("app", nullptr, "/volume1", ""), -1);
    // An overlong name is an error, unlike the missing tree above, which counts as fitting.
    const std::string longName(1100, 'n');
    EXPECT_EQ(CheckTargetFolderSize(longName.c_str(), nullptr, "/volume1", "/volume2"), -1);
}

// Mounts nested in a share and beside it; the mount tool's stand-in records its
// arguments and unmounts for real.
class FsRemoteUnmount : public ::testing::Test {
protected:
    void SetUp() override
    {
        tool_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn(FS_TARVMOUNT_TOOL));
        // The tool is called as "--remove <path>", so $2 is the mount point.
        tool_->Script("umount \"$2\"\n");
        // An outer directory is mounted before the one inside it, since a later mount on iso would
        // hide iso/inner. share2 has the share's name as a prefix, and "my share" has a space.
        for (const char *dir : {"/volume1/share/r", "/volume1/share/iso", "/volume1/share/iso/inner",
                                "/volume1/share2/x", "/volume1/my share/i"})
            volumes_.push_back(std::make_unique<fstest::Volume>("ext4", dir, 0, 8 * fstest::kMiB));
    }
    // The blanks around the name make the match a whole field, so "/volume1/share" is not found in
    // "/volume1/share2/x".
    static bool Mounted(const std::string &dir)
    {
        const std::string table = tarvtest::ReadFile("/proc/mounts");
        std::string escaped = dir;
        // The mount table writes a space as \040, so "/volume1/my share/i" is looked up as
        // "/volume1/my\040share/i". The replacement holds no space, so the loop ends.
        for (size_t p; (p = escaped.find(' ')) != std::string::npos;)
            escaped.replace(p, 1, "\\040");
        return table.find(" " + escaped + " ") != std::string::npos;
    }
    std::unique_ptr<tarvtest::StandIn> tool_;
    std::vector<std::unique_ptr<fstest::Volume>> volumes_;
};

// Both parts matter: 0x1A0 without 0x8 unmounts nothing and still returns 0, as the last test
// shows.
constexpr int kExt4Remote = 0x1A0 | 0x8;

TEST_F(FsRemoteUnmount, RecursiveUnmountsTheInnermostFirst)
{
    // A mount with another inside it is busy, so the inner one has to go first. The trailing slash
    // must not spoil the match, and share2 must stay mounted.
    ASSERT_EQ(TARVFSISORemoteUnmount("/volume1/share/", kExt4Remote, 1), 0);
    EXPECT_EQ(tool_->CommandLines(), (std::vector<std::string>{"--remove /volume1/share/iso/inner",
                                                               "--remove /volume1/share/iso",
                                                               "--remove /volume1/share/r"}));
    EXPECT_FALSE(Mounted("/volume1/share/iso"));
    EXPECT_TRUE(Mounted("/volume1/share2/x"));

    ASSERT_EQ(TARVFSISORemoteUnmount("/volume1/my share", kExt4Remote, 1), 0);
    EXPECT_FALSE(Mounted("/volume1/my share/i"));
    EXPECT_EQ(tool_->CommandLines().back(), "--remove /volume1/my share/i");
}

TEST_F(FsRemoteUnmount, NotRecursiveTakesTheExactMountPointOnly)
{
    // The share is a plain directory with mounts below it, not a mount point, so without recursion
    // there is nothing to do and that is a success.
    ASSERT_EQ(TARVFSISORemoteUnmount("/volume1/share", kExt4Remote, 0), 0);
    EXPECT_TRUE(tool_->Calls().empty());
    ASSERT_EQ(TARVFSISORemoteUnmount("/volume1/share/r/", kExt4Remote, 2), 0);
    EXPECT_EQ(tool_->CommandLines(), (std::vector<std::string>{"--remove /volume1/share/r"}));
    EXPECT_TRUE(Mounted("/volume1/share/iso/inner"));
}

TEST_F(FsRemoteUnmount, NothingForOtherTypesAndStopsAtAFailure)
{
    EXPECT_EQ(TARVFSISORemoteUnmount("/volume1/share", 0x10, 1), 0);
    EXPECT_EQ(TARVFSISORemoteUnmount("/volume1/share", 0x1A0, 1), 0);
    EXPECT_TRUE(tool_->Calls().empty());

    // With the tool failing, the first unmount ends the call: iso and r must not be tried, so one
    // command is recorded.
    tool_->Script("exit 1\n");
    EXPECT_EQ(TARVFSISORemoteUnmount("/volume1/share", kExt4Remote, 1), -1);
    EXPECT_EQ(tool_->CommandLines(), (std::vector<std::string>{"--remove /volume1/share/iso/inner"}));
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to umount /volume1/share/iso/inner"));
    EXPECT_EQ(TARVFSISORemoteUnmount(nullptr, kExt4Remote, 1), -1);
}

}  // namespace
