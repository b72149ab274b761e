// The descriptor walk through trees other users write: removals that never leave their
// tree, and opens that refuse what was swapped in.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/fd.h"
#include "file/walk.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

constexpr char kOutside[] = "/tmp/outside";

// A file and a folder of root's outside the tree, which links in the tree point at.
void LayOutside()
{
    tarvtest::RemoveAll(kOutside);
    WriteFile(std::string(kOutside) + "/file", "root's file");
    WriteFile(std::string(kOutside) + "/dir/x", "root's x");
    WriteFile(std::string(kOutside) + "/dir/gone", "root's gone");
}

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
        int result, err;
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
        LayOutside();
        tarvtest::RemoveAll("/tmp/tree");
        WriteFile("/tmp/tree/sub/deeper/f", "f");
        WriteFile("/tmp/tree/g", "g");
        ASSERT_EQ(symlink("/tmp/outside/file", "/tmp/tree/sub/linkfile"), 0);
        ASSERT_EQ(symlink("/tmp/outside/dir", "/tmp/tree/linkdir"), 0);
        ASSERT_EQ(symlink("/tmp/outside/dir", "/tmp/tree/sub/deeper/gone"), 0);
        ASSERT_EQ(mkfifo("/tmp/tree/sub/fifo", 0644), 0);
        errno = 0;
        EXPECT_EQ(tarv::file::RemoveTreeNoFollow(c.path), c.result);
        if (c.result != 0) {
            EXPECT_EQ(errno, c.err);
        }
        EXPECT_EQ(Exists("/tmp/tree"), !c.treeGone);
        if (std::string(c.path) == "/tmp/tree/linkdir") {
            struct stat st{};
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
    tarv::UniqueFd w(tarv::file::OpenParentNoFollow("/tmp/w/file/", &name));
    ASSERT_TRUE(w);
    EXPECT_EQ(name, "file");
    struct stat file{}, dir{};
    ASSERT_EQ(fstatat(w.get(), "file", &file, 0), 0);
    ASSERT_EQ(fstatat(w.get(), "dir", &dir, 0), 0);

    const struct {
        const char *name;
        bool folder;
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
            EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
        }
    }

    // A folder is made or taken where it stands; a link there is refused, its target untouched.
    bool made = false;
    EXPECT_TRUE(tarv::UniqueFd(tarv::file::MakeFolderAt(w.get(), "new", 0750, &made)));
    EXPECT_TRUE(made);
    EXPECT_TRUE(tarv::UniqueFd(tarv::file::MakeFolderAt(w.get(), "dir", 0750, &made)));
    EXPECT_FALSE(made);
    errno = 0;
    EXPECT_FALSE(tarv::UniqueFd(tarv::file::MakeFolderAt(w.get(), "dirlink", 0750, &made)));
    EXPECT_EQ(errno, ENOTDIR);

    // Only the file examined is unlinked.
    bool removed = true;
    EXPECT_EQ(tarv::file::UnlinkSameAt(w.get(), "other", file, &removed), 0);
    EXPECT_FALSE(removed);
    EXPECT_EQ(ReadFile("/tmp/w/other"), "other");
    EXPECT_EQ(tarv::file::UnlinkSameAt(w.get(), "file", file, &removed), 0);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(Exists("/tmp/w/file"));

    for (const char *bad : {"", "/", "/tmp/..", "/tmp/w/dirlink/x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(tarv::file::OpenParentNoFollow(bad, &name), -1);
    }
}

}  // namespace
