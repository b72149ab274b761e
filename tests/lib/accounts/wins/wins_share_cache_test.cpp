// The web file manager's cached share lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tarv/wins.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::WriteFile;

TEST(WinsShareCache, ClearRemovesOnlyTheValidShareLists)
{
    EXPECT_EQ(TARVWinValidShareCacheClear(), -1);  // no folder yet

    tarvtest::MakeDirs("/tmp/webfm");
    // A file goes when its name contains "webfm.domain.validshare", whether at the end or followed
    // by a long tail. The last two names differ from that in one part each, "other" and "local",
    // and must stay.
    WriteFile("/tmp/webfm/alice.webfm.domain.validshare", "x");
    WriteFile("/tmp/webfm/webfm.domain.validshare.a-name-long-enough-to-pass-sixty-three-characters-in-all", "x");
    WriteFile("/tmp/webfm/alice.webfm.domain.other", "x");
    WriteFile("/tmp/webfm/alice.webfm.local.validshare", "x");
    EXPECT_EQ(TARVWinValidShareCacheClear(), 0);
    EXPECT_FALSE(Exists("/tmp/webfm/alice.webfm.domain.validshare"));
    EXPECT_FALSE(
        Exists("/tmp/webfm/webfm.domain.validshare.a-name-long-enough-to-pass-sixty-three-characters-in-all"));
    EXPECT_TRUE(Exists("/tmp/webfm/alice.webfm.domain.other"));
    EXPECT_TRUE(Exists("/tmp/webfm/alice.webfm.local.validshare"));

    // A link in the folder's place leads nowhere.
    tarvtest::MakeDirs("/etc/keep");
    WriteFile("/etc/keep/x.webfm.domain.validshare", "x");
    tarvtest::RemoveAll("/tmp/webfm");
    // The old folder had to go first, as symlink does not replace an existing name. The target
    // holds a file with a matching name, so following the link would delete it and show up below.
    ASSERT_EQ(symlink("/etc/keep", "/tmp/webfm"), 0);
    EXPECT_EQ(TARVWinValidShareCacheClear(), -1);
    EXPECT_TRUE(Exists("/etc/keep/x.webfm.domain.validshare"));
}

}  // namespace
