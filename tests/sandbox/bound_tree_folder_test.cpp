// The folders the sandbox makes on the way to the trees it binds, and the helper that
// leaves them out of a test's listing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarv_test.h"

namespace {

std::vector<std::string> Names(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A test's fresh "/tmp" holds what the checkout's path put there, and the helper takes
// all of it for the bound trees' folders.
TEST(BoundTreeFolder, AFreshTmpHoldsOnlyTheFoldersOfTheBoundTrees)
{
    for (const std::string &name : Names("/tmp"))
        EXPECT_TRUE(tarvtest::IsBoundTreeFolder("/tmp", name)) << name;
    for (const std::string tree : {TARV_SOURCE_DIR, TARV_BINARY_DIR}) {
        if (tree.rfind("/tmp/", 0) != 0)
            continue;
        const std::string first = tree.substr(5, tree.find('/', 5) - 5);
        EXPECT_TRUE(tarvtest::Exists("/tmp/" + first)) << tree;
        EXPECT_TRUE(tarvtest::IsBoundTreeFolder("/tmp", first)) << tree;
    }
}

TEST(BoundTreeFolder, OnlyDirectoriesOnTheWayToATreeAreLeftOut)
{
    const std::string s = "/tmp/scratch";
    tarvtest::MakeDirs(s + "/ci/a b/repo/build");
    tarvtest::MakeDirs(s + "/c");
    tarvtest::MakeDirs(s + "/ci2");
    tarvtest::WriteFile(s + "/file", "");
    ASSERT_EQ(symlink("ci", (s + "/link").c_str()), 0);
    const std::vector<std::string> trees = {s + "/ci/a b/repo", s + "/ci/a b/repo/build", s + "/file/repo"};
    const struct {
        std::string dir, name;
        std::vector<std::string> trees;
        bool left;
    } cases[] = {
        {s, "ci", trees, true},
        {s + "/", "ci", trees, true},
        {s + "/ci", "a b", trees, true},
        {s + "/ci/a b", "repo", trees, true},  // the tree itself
        {s + "/ci/a b/repo", "build", trees, true},
        {"/", "tmp", trees, true},
        {s, "c", trees, false},  // the start of a folder's name is not the folder
        {s, "ci2", trees, false},
        {s, "link", trees, false},  // a link to a folder lists as a name of its own
        {s, "file", trees, false},  // a file where a folder would be is the code's
        {s + "/ci/a b/repo/build", "x", trees, false},
        {s, "", trees, false},
        {s, "ci", {}, false},
        // A tree named through a link is bound, and listed, at its real path.
        {s, "ci", {s + "/link/a b/repo"}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tarvtest::IsFolderOnPathTo(c.dir, c.name, c.trees), c.left) << c.dir << " " << c.name;
}

}  // namespace
