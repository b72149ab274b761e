// The descriptor walk through trees other users write: removals that never leave their
// tree, and opens that refuse what was swapped in.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "file/walk.h"
#include "tarv/platform.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

// The links laid in the first test spell this path out as literals, so a change here has to be
// made in those symlink calls too.
constexpr char kOutside[] = "/tmp/outside";

// A file and a folder of root's outside the tree, which links in the tree point at.
void LayOutside()
{
    tarvtest::RemoveAll(kOutside);
    WriteFile(std::string(kOutside) + "/file", "root's file");
    WriteFile(std::string(kOutside) + "/dir/x", "root's x");
    WriteFile(std::string(kOutside) + "/dir/gone", "root's gone");
}

// Compares contents rather than mere existence, so a file truncated or rewritten through a link
// fails as surely as a deleted one.
void ExpectOutsideWhole()
{
    EXPECT_EQ(ReadFile(std::string(kOutside) + "/file"), "root's file");
    EXPECT_EQ(ReadFile(std::string(kOutside) + "/dir/x"), "root's x");
    EXPECT_EQ(ReadFile(std::string(kOutside) + "/dir/gone"), "root's gone");
}

TEST(WalkRemove, TreesGoWithoutFollowingTheirLinks)
{
    const struct {
        const char *what;
        const char *path;  // removed with RemoveTreeNoFollow
        // err is compared only when result is not 0; on the rows expecting success it is a filler.
        int result, err;
        // Speaks of /tmp/tree as a whole, not of path. Removing /tmp/tree/linkdir therefore
        // expects false: the link goes while the tree around it stays.
        bool treeGone;
    } cases[] = {
        {"a tree holding links and a FIFO", "/tmp/tree", 0, 0, true},
        {"a link at the name itself", "/tmp/tree/linkdir", 0, 0, false},
        {"a name that is not there", "/tmp/tree/none", 0, 0, false},
        {"a folder that is not there", "/tmp/none/x", 0, 0, false},
        {"a path through a link", "/tmp/tree/linkdir/gone", -1, ENOTDIR, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both layouts are built anew for each case, because the first case removes the whole tree
        // the later ones need.
        LayOutside();
        tarvtest::RemoveAll("/tmp/tree");
        WriteFile("/tmp/tree/sub/deeper/f", "f");
        WriteFile("/tmp/tree/g", "g");
        ASSERT_EQ(symlink("/tmp/outside/file", "/tmp/tree/sub/linkfile"), 0);
        ASSERT_EQ(symlink("/tmp/outside/dir", "/tmp/tree/linkdir"), 0);
        // Shares its name with /tmp/outside/dir/gone, the file that the last case would reach if
        // linkdir were followed; that case must end in ENOTDIR instead.
        ASSERT_EQ(symlink("/tmp/outside/dir", "/tmp/tree/sub/deeper/gone"), 0);
        ASSERT_EQ(mkfifo("/tmp/tree/sub/fifo", 0644), 0);
        // Cleared so that an errno left by an earlier call cannot pass for the expected one.
        errno = 0;
        EXPECT_EQ(tarv::file::RemoveTreeNoFollow(c.path), c.result);
        if (c.result != 0) {
            EXPECT_EQ(errno, c.err);
        }
        EXPECT_EQ(Exists("/tmp/tree"), !c.treeGone);
        if (std::string(c.path) == "/tmp/tree/linkdir") {
            struct stat st{};
            // lstat looks at the link itself; stat would follow it and answer for
            // /tmp/outside/dir, which has to survive.
            EXPECT_NE(lstat(c.path, &st), 0);
        }
        ExpectOutsideWhole();
    }
}

TEST(WalkOpen, EntriesAreTakenOnlyAsTheyWereFound)
{
    tarvtest::RemoveAll("/tmp/w");
    WriteFile("/tmp/w/file", "data");
    WriteFile("/tmp/w/other", "other");
    MakeDirs("/tmp/w/dir");
    MakeDirs("/tmp/w/otherdir");
    ASSERT_EQ(symlink("/tmp/w/file", "/tmp/w/link"), 0);
    ASSERT_EQ(symlink("/tmp/w/dir", "/tmp/w/dirlink"), 0);
    ASSERT_EQ(mkfifo("/tmp/w/fifo", 0644), 0);
    std::string name;
    // The trailing slash is dropped: the descriptor is for /tmp/w and name receives "file". Every
    // call below works relative to this descriptor.
    tarv::UniqueFd w(tarv::file::OpenParentNoFollow("/tmp/w/file/", &name));
    ASSERT_TRUE(w);
    EXPECT_EQ(name, "file");
    struct stat file{}, dir{};
    ASSERT_EQ(fstatat(w.get(), "file", &file, 0), 0);
    ASSERT_EQ(fstatat(w.get(), "dir", &dir, 0), 0);

    const struct {
        const char *name;
        bool folder;
        // Null asks for no identity check. Otherwise the entry must be the very one this stat
        // describes: "file" with &file opens, while "other" with &file is a regular file too and
        // still gives ESTALE.
        const struct stat *examined;
        int err;  // 0: opened
    } cases[] = {
        {"file", false, &file, 0},      {"link", false, nullptr, ELOOP},   {"fifo", false, nullptr, EINVAL},
        {"dir", false, nullptr, EISDIR}, {"other", false, &file, ESTALE}, {"dir", true, &dir, 0},
        {"dirlink", true, nullptr, ENOTDIR}, {"file", true, nullptr, ENOTDIR}, {"otherdir", true, &dir, ESTALE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.folder ? " as a folder" : " as a file"));
        errno = 0;
        struct stat st{};
        tarv::UniqueFd fd(c.folder ? tarv::file::OpenFolderAt(w.get(), c.name, c.examined)
                                   : tarv::file::OpenFileAt(w.get(), c.name, O_RDONLY, 0, &st, c.examined));
        EXPECT_EQ(static_cast<bool>(fd), c.err == 0);
        if (c.err != 0) {
            EXPECT_EQ(errno, c.err);
        } else if (!c.folder) {
            // A read-only open of a FIFO without a writer waits unless O_NONBLOCK is given.
            // Whatever the open uses to avoid that, the flag must not stay on the descriptor
            // handed back.
            EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
        }
    }

    // A folder is made or taken where it stands; a link there is refused, its target untouched.
    bool made = false;
    EXPECT_TRUE(tarv::UniqueFd(tarv::file::MakeFolderAt(w.get(), "new", 0750, &made)));
    EXPECT_TRUE(made);
    // made is still true from the call before, so the false expected next proves that taking an
    // existing folder writes the flag.
    EXPECT_TRUE(tarv::UniqueFd(tarv::file::MakeFolderAt(w.get(), "dir", 0750, &made)));
    EXPECT_FALSE(made);
    errno = 0;
    EXPECT_FALSE(tarv::UniqueFd(tarv::file::MakeFolderAt(w.get(), "dirlink", 0750, &made)));
    EXPECT_EQ(errno, ENOTDIR);

    // Only the file examined is unlinked.
    bool removed = true;
    // A different file under the name is no failure: the call returns 0 and reports through
    // removed, which starts as true so that an untouched flag would show.
    EXPECT_EQ(tarv::file::UnlinkSameAt(w.get(), "other", file, &removed), 0);
    EXPECT_FALSE(removed);
    EXPECT_EQ(ReadFile("/tmp/w/other"), "other");
    // Comes after the open cases, which need this file in place.
    EXPECT_EQ(tarv::file::UnlinkSameAt(w.get(), "file", file, &removed), 0);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(Exists("/tmp/w/file"));

    // The first two have no last component, the third ends in "..", and the fourth has a link as
    // the parent folder.
    for (const char *bad : {"", "/", "/tmp/..", "/tmp/w/dirlink/x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(tarv::file::OpenParentNoFollow(bad, &name), -1);
    }
}

// A name that is no entry of the folder given removes nothing: "." would empty the folder
// itself, ".." the one above it.
TEST(WalkRemove, NamesThatAreNoEntryRemoveNothing)
{
    tarvtest::RemoveAll("/tmp/r");
    WriteFile("/tmp/r/up/keep", "kept");
    WriteFile("/tmp/r/up/dir/sub/f", "f");
    tarv::UniqueFd dir(open("/tmp/r/up/dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir);
    for (const char *name : {"", ".", "..", "sub/f", "sub/"}) {
        // The brackets keep the empty name visible in a failure message.
        SCOPED_TRACE(std::string("[") + name + "]");
        errno = 0;
        EXPECT_EQ(tarv::file::RemoveTreeAt(dir.get(), name), -1);
        EXPECT_EQ(errno, EINVAL);
        // Checked for every name, since "sub/f" and "sub/" do lead to something real below dir and
        // must still be refused.
        EXPECT_EQ(ReadFile("/tmp/r/up/dir/sub/f"), "f");
        EXPECT_EQ(ReadFile("/tmp/r/up/keep"), "kept");
    }
}

// A tree far deeper than the process has descriptors goes as "rm -rf" took it.
TEST(WalkRemove, TreesDeeperThanTheDescriptorLimitGo)
{
    // Holding one descriptor per level would need about 1500, against the limit of 128 set below.
    constexpr int kDepth = 1500;
    tarvtest::RemoveAll("/tmp/deep");
    MakeDirs("/tmp/deep");
    {
        tarv::UniqueFd at(open("/tmp/deep", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A failed open ends the loop early, and the assertion after it reports that.
        for (int i = 0; i < kDepth && at; ++i) {
            ASSERT_EQ(mkdirat(at.get(), "d", 0755), 0) << i;
            // Each level gets a file beside its subfolder. The topmost, /tmp/deep/f, lies outside
            // the removed /tmp/deep/d and must remain.
            const int file = openat(at.get(), "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(file, 0);
            close(file);
            at.reset(openat(at.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        ASSERT_TRUE(at);
    }
    struct rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // Only the soft limit drops; with the hard limit unchanged, an unprivileged process can raise
    // it again.
    low.rlim_cur = 128;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const int result = tarv::file::RemoveTreeNoFollow("/tmp/deep/d");
    // Saved at once, as the setrlimit call that follows may overwrite errno.
    const int err = errno;
    // Restored before the results are checked, so later tests in this process do not run under the
    // low limit.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(result, 0) << strerror(err);
    EXPECT_FALSE(Exists("/tmp/deep/d"));
    EXPECT_TRUE(Exists("/tmp/deep/f"));
}

// A kernel before 5.8 refuses AT_EMPTY_PATH: the times of a descriptor are set as futimens
// sets them, which every kernel takes.
int OldKernelUtimensat(int dirfd, const char *path, const struct timespec *times, int flags)
{
    // Only calls carrying this flag fail; others pass on to the default platform, so setting times
    // by path keeps working.
    if (flags & AT_EMPTY_PATH) {
        errno = EINVAL;
        return -1;
    }
    return TARVPlatformDefaultGet()->fileUtimensat(dirfd, path, times, flags);
}

TEST(WalkTimes, DescriptorTimesNeedNoEmptyPath)
{
    WriteFile("/tmp/times", "t");
    tarv::UniqueFd fd(open("/tmp/times", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    // A copy of the default table with one function replaced, which leaves the rest of the
    // platform as it was.
    TARV_PLATFORM old = *TARVPlatformDefaultGet();
    old.fileUtimensat = OldKernelUtimensat;
    TARVPlatformSet(&old);
    TLIBFILETIMES t{};
    t.atime.tv_sec = 1000;
    // Differs from the access time, so swapping the two would be noticed.
    t.mtime.tv_sec = 2000;
    const int result = tarv::file::FileUTimeFd(fd.get(), TLIB_UTIME_TIMES, &t);
    // Undone ahead of the checks, since a failing ASSERT returns from the test and would leave the
    // replacement set, pointing at a local.
    TARVPlatformSet(nullptr);
    EXPECT_EQ(result, 0) << strerror(errno);
    struct stat st{};
    ASSERT_EQ(stat("/tmp/times", &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000);
    EXPECT_EQ(st.st_mtim.tv_sec, 2000);
}

}  // namespace
