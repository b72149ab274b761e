// Native attributes: real "user." attributes on tmpfs, and the HFS+ double of the
// platform layer for unprefixed names and the resource fork.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "fs_double.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/list.h"
#include "tarv/platform.h"
#include "swapper.h"
#include "tarv_test.h"

using tarvtest::MakeDirs;
using tarvtest::WriteFile;

namespace {

// Copies each entry into its own string, so the result stays valid when a later call empties or
// refills the list.
std::vector<std::string> Items(TLIBSZLIST *list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->nItem; ++i)
        out.emplace_back(TLIBCSzListGet(list, i));
    return out;
}

// Masks off the file type and keeps the permission, setuid, setgid and sticky bits, so a regular
// file created with 0644 compares equal to 0644. If stat fails, the test is marked failed and the
// zeroed struct yields 0.
mode_t Mode(const std::string &path)
{
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

class EaXattr : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmpfs_ = fstest::Tmpfs("/volume1");
        list_ = TLIBCSzListAlloc(256);
        ASSERT_NE(list_, nullptr);
    }
    // Tests pass the list pointer by address to the push and enumerate calls, so what is freed
    // here is the pointer as they left it. The mount is a member and goes later, when the fixture
    // object is destroyed.
    void TearDown() override { TLIBCSzListFree(list_); }
    std::unique_ptr<fstest::Mount> tmpfs_;
    TLIBSZLIST *list_ = nullptr;
};

TEST_F(EaXattr, RealAttributesOnTmpfs)
{
    const std::string f = "/volume1/f";
    WriteFile(f, "data");
    // Starts with a leftover entry: a file without attributes must give success and an empty list,
    // which shows that enumeration clears old content instead of appending to it.
    ASSERT_EQ(TLIBCSzListPush(&list_, "stale"), 0);
    EXPECT_EQ(TARVEAXattrEnum(f.c_str(), &list_), 0);
    EXPECT_EQ(list_->nItem, 0);

    const std::string big(5000, 'b');
    ASSERT_EQ(TARVEAXattrSet(f.c_str(), "user.a", "1", 1, 0), 0);
    ASSERT_EQ(TARVEAXattrSet(f.c_str(), "user.b", big.data(), static_cast<int>(big.size()), 0), 0);
    ASSERT_EQ(TARVEAXattrEnum(f.c_str(), &list_), 0);
    auto names = Items(list_);
    // The order in which the kernel lists attribute names is not specified, so the names are
    // sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"user.a", "user.b"}));

    // A null buffer with size 0 asks only for the length. The 16-byte buffer below is then too
    // small for 5000 bytes and must give ERANGE, while a buffer of exactly 5000 succeeds.
    EXPECT_EQ(TARVEAXattrGet(f.c_str(), "user.b", nullptr, 0), 5000);
    char small[16];
    errno = 0;
    EXPECT_EQ(TARVEAXattrGet(f.c_str(), "user.b", small, sizeof small), -1);
    EXPECT_EQ(errno, ERANGE);
    std::string back(5000, '\0');
    EXPECT_EQ(TARVEAXattrGet(f.c_str(), "user.b", back.data(), 5000), 5000);
    EXPECT_EQ(back, big);

    errno = 0;
    EXPECT_EQ(TARVEAXattrSet(f.c_str(), "user.a", "2", 1, XATTR_CREATE), -1);
    EXPECT_EQ(errno, EEXIST);
    // This kernel stores only prefixed names.
    errno = 0;
    EXPECT_EQ(TARVEAXattrSet(f.c_str(), "com.apple.FinderInfo", "x", 1, 0), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);

    // The list still holds the two names from above, so this shows that a missing path counts as
    // success and also empties the list.
    EXPECT_EQ(TARVEAXattrEnum("/volume1/missing", &list_), 0);
    EXPECT_EQ(list_->nItem, 0);
}

TEST_F(EaXattr, BadArguments)
{
    char buf[4];
    // The initializer makes all six calls in order, so every result and log line exists before the
    // loop checks the first one. The text is the failed condition as it appears in the log, in
    // some cases with NULL already expanded.
    const struct {
        int r;
        const char *line;
    } cases[] = {
        {TARVEAXattrEnum(nullptr, &list_), "(((void *)0) != szPath)"},
        {TARVEAXattrEnum("/volume1", nullptr), "(((void *)0) != ppList)"},
        {TARVEAXattrGet("/volume1", "user.a", nullptr, 4), "(((0 < cbValue && NULL != szValue) || 0 == cbValue))"},
        {TARVEAXattrGet("/volume1", nullptr, buf, 4), "(((void *)0) != szName)"},
        {TARVEAXattrSet("/volume1", "user.a", buf, -1, 0), "(0 <= cbValue)"},
        {TARVEAXattrSet("/volume1", "user.a", nullptr, 0, 0), "(((void *)0) != szValue)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.r, -1);
        // The match is on the exact text, spelling included. For the negative size it looks for
        // "Invaild Argument (0 <= cbValue)=[0]".
        EXPECT_TRUE(tarvtest::SyslogContains(std::string("Invaild Argument ") + c.line + "=[0]"));
    }
    // A valid pointer to a null list is a separate case from the null pointer above, and is
    // checked through the library error code.
    TLIBSZLIST *none = nullptr;
    EXPECT_EQ(TARVEAXattrEnum("/volume1", &none), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

class EaXattrHfs : public EaXattr {
protected:
    // The base fixture must run first, because the folders made here live on the tmpfs it mounts
    // at /volume1.
    void SetUp() override
    {
        EaXattr::SetUp();
        hfs_ = std::make_unique<tarvtest::FsDouble>();
        hfs_->PresentAs("/volume1/mac", tarvtest::kMagicHfsPlus);
        MakeDirs("/volume1/mac/dir");
        WriteFile(file_, "data", 0644);
    }
    void TearDown() override
    {
        // Teardown runs in reverse: the double goes before the base fixture releases its part.
        hfs_.reset();
        EaXattr::TearDown();
    }
    std::unique_ptr<tarvtest::FsDouble> hfs_;
    const std::string file_ = "/volume1/mac/f";
};

TEST_F(EaXattrHfs, FileSystemMagicOfPresentedFolders)
{
    hfs_->PresentAs("/volume1/fat", tarvtest::kMagicVfat);
    MakeDirs("/volume1/fat");
    EXPECT_EQ(TARVGetFSType("/volume1/mac/f", 0), FS_TYPE_HFSPLUS);
    EXPECT_EQ(TARVGetFSType("/volume1/fat", 0), FS_TYPE_VFAT);
    EXPECT_EQ(TARVGetFSType("/volume1", 0), FS_TYPE_EXT3);  // tmpfs
}

TEST_F(EaXattrHfs, ResourceForkRead)
{
    hfs_->SetFork(file_, "fork bytes");
    // "fork bytes" is 10 bytes long, so the size query returns 10. The mode is compared after each
    // access because reaching a fork can involve a temporary mode change, which must be undone on
    // success and on failure alike.
    EXPECT_EQ(TARVEAXattrGet(file_.c_str(), TARV_EA_RESOURCE_FORK, nullptr, 0), 10);
    EXPECT_EQ(Mode(file_), 0644u);

    char small[4];
    errno = 0;
    EXPECT_EQ(TARVEAXattrGet(file_.c_str(), TARV_EA_RESOURCE_FORK, small, sizeof small), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_RANGE);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(Mode(file_), 0644u);

    char buf[32] = {};
    EXPECT_EQ(TARVEAXattrGet(file_.c_str(), TARV_EA_RESOURCE_FORK, buf, sizeof buf), 10);
    EXPECT_EQ(std::string(buf, 10), "fork bytes");
    EXPECT_EQ(Mode(file_), 0644u);

    EXPECT_EQ(TARVEAXattrGet("/volume1/mac/dir", TARV_EA_RESOURCE_FORK, buf, sizeof buf), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SUCH_FILE);
    EXPECT_EQ(TARVEAXattrGet("/volume1/mac/missing", TARV_EA_RESOURCE_FORK, buf, sizeof buf), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SUCH_FILE);

    // A file that exists but has no fork gives ENODATA. Its mode of 0600 differs from the 0644
    // used elsewhere, so putting back a fixed mode would be noticed.
    WriteFile("/volume1/mac/g", "x", 0600);
    errno = 0;
    EXPECT_EQ(TARVEAXattrGet("/volume1/mac/g", TARV_EA_RESOURCE_FORK, buf, sizeof buf), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SUCH_FILE);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(Mode("/volume1/mac/g"), 0600u);
}

TEST_F(EaXattrHfs, ResourceForkWrite)
{
    // XATTR_REPLACE needs an existing fork, and the file has none yet.
    errno = 0;
    EXPECT_EQ(TARVEAXattrSet(file_.c_str(), TARV_EA_RESOURCE_FORK, "x", 1, XATTR_REPLACE), -1);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(Mode(file_), 0644u);

    ASSERT_EQ(TARVEAXattrSet(file_.c_str(), TARV_EA_RESOURCE_FORK, "first", 5, XATTR_CREATE), 0);
    EXPECT_EQ(hfs_->Fork(file_), "first");
    EXPECT_EQ(Mode(file_), 0644u);

    errno = 0;
    EXPECT_EQ(TARVEAXattrSet(file_.c_str(), TARV_EA_RESOURCE_FORK, "again", 5, XATTR_CREATE), -1);
    EXPECT_EQ(errno, EEXIST);
    // The refused create must leave the old content untouched.
    EXPECT_EQ(hfs_->Fork(file_), "first");

    // The new value is shorter than the old one: writing 3 bytes over "first" without truncating
    // would leave "newst".
    ASSERT_EQ(TARVEAXattrSet(file_.c_str(), TARV_EA_RESOURCE_FORK, "new", 3, XATTR_REPLACE), 0);
    EXPECT_EQ(hfs_->Fork(file_), "new");
    EXPECT_EQ(Mode(file_), 0644u);

    EXPECT_EQ(TARVEAXattrSet("/volume1/mac/dir", TARV_EA_RESOURCE_FORK, "x", 1, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SUCH_FILE);
}

TEST_F(EaXattrHfs, ForkOfAnotherUsersFileAsRootAndBack)
{
    ASSERT_EQ(chown(file_.c_str(), 1000, 1000), 0);
    hfs_->SetFork(file_, "abc");
    // Only the effective user changes, so the process can return to root below. The call under
    // test has to reach the fork while running as uid 1000.
    ASSERT_EQ(seteuid(1000), 0);
    char buf[8];
    const int got = TARVEAXattrGet(file_.c_str(), TARV_EA_RESOURCE_FORK, buf, sizeof buf);
    // Read before the switch back to root, since afterwards it would no longer show which identity
    // the call left behind.
    const uid_t after = geteuid();
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(after, 1000u);
    EXPECT_EQ(Mode(file_), 0644u);
}

// The platform's fork lookup, slow as on a busy volume: it waits (up to 2 s) until the
// share user's swap of the file's name shows, then asks the double.
const TARV_PLATFORM *g_below = nullptr;
std::string g_swapShows;
// Polls up to 200 times, 10 ms apart. lstat is used because stat would follow the link and never
// report one. If the swap never shows, the lookup still goes ahead and the check on the swapper
// fails the test.
int SlowForkStat(const char *forkPath, struct stat *st)
{
    struct stat l{};
    for (int i = 0; i < 200 && !(lstat(g_swapShows.c_str(), &l) == 0 && S_ISLNK(l.st_mode)); ++i)
        usleep(10000);
    return g_below->xattrForkStat(forkPath, st);
}

// The user swaps the file for a link to a file of root's (on another folder presented as
// HFS+, outside the share) the moment root makes the file's fork reachable. The fork read
// or written is the user's file's; root's file keeps its fork and mode.
TEST_F(EaXattrHfs, ForkOfTheFileExaminedEvenWhenItsNameIsSwapped)
{
    const std::string secret = "/volume1/root/secret";
    hfs_->PresentAs("/volume1/root", tarvtest::kMagicHfsPlus);
    WriteFile(secret, "root's", 0700);
    hfs_->SetFork(secret, "root's fork");
    // The swapping user needs write access to the folder to rename the file and create a link in
    // it.
    ASSERT_EQ(chmod("/volume1/mac", 0777), 0);
    const TARV_PLATFORM under = *TARVPlatformGet();
    g_below = &under;
    g_swapShows = file_;
    // A copy of the current table with one hook replaced, so all other operations still reach the
    // double.
    TARV_PLATFORM slow = under;
    slow.xattrForkStat = SlowForkStat;
    TARVPlatformSet(&slow);
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "write" : "read");
        // After the first pass this name is a link to root's file. Unlinking removes the link
        // itself, so the next pass starts with a fresh regular file.
        unlink(file_.c_str());
        unlink((file_ + ".moved").c_str());
        WriteFile(file_, "data", 0644, tarvtest::kOtherUid, tarvtest::kUsersGid);
        hfs_->SetFork(file_, "the user's fork");
        bool done = false;
        tarvtest::Swapper user({{"/volume1/mac", IN_ATTRIB}}, [&](const std::string &, const inotify_event &e) {
            // Attribute changes on the folder itself arrive without a name, and later changes to
            // the file must not trigger a second swap.
            if (done || e.len == 0 || strcmp(e.name, "f") != 0)
                return 0;
            done = true;
            return rename(file_.c_str(), (file_ + ".moved").c_str()) == 0 && symlink(secret.c_str(), file_.c_str()) == 0
                       ? 1
                       : 0;
        });
        ASSERT_TRUE(user.ready());
        char buf[64] = {};
        int got = -1;
        if (write)
            (void)TARVEAXattrSet(file_.c_str(), TARV_EA_RESOURCE_FORK, "the user's bytes", 16, 0);
        else
            got = TARVEAXattrGet(file_.c_str(), TARV_EA_RESOURCE_FORK, buf, sizeof buf);
        EXPECT_EQ(user.Finish(), 1) << "the user never swapped";
        EXPECT_EQ(hfs_->Fork(secret), "root's fork");
        EXPECT_EQ(Mode(secret), 0700u);
        // A failed read is acceptable here. If bytes do come back, they must not be those of
        // root's fork.
        if (got > 0) {
            EXPECT_NE(std::string(buf, static_cast<size_t>(got)), "root's fork");
        }
    }
    TARVPlatformSet(&under);
}

// The mode of one file at the moment the fork is looked up.
std::string g_watched;
mode_t g_modeSeen = 0;
// Records the watched file's permissions at the instant of the lookup, which a check after the
// call would miss if the mode had been put back by then.
int ModeSeeingForkStat(const char *forkPath, struct stat *st)
{
    struct stat w{};
    if (stat(g_watched.c_str(), &w) == 0)
        g_modeSeen = w.st_mode & 07777;
    return g_below->xattrForkStat(forkPath, st);
}

// A share file that is a hard link of a file of root's outside the share (linked as root:
// the state a user leaves where fs.protected_hardlinks is 0): neither a read nor a write of
// its fork makes root's file executable, not even for the moment of the lookup.
TEST_F(EaXattrHfs, AHardLinkedFileIsNeverMadeExecutableForItsFork)
{
    const std::string rootFile = "/volume1/rootfile", linked = "/volume1/mac/h";
    WriteFile(rootFile, "root's", 0600);
    // Both names share one inode, so a mode change made through the share name would show on
    // root's file.
    ASSERT_EQ(link(rootFile.c_str(), linked.c_str()), 0);
    const TARV_PLATFORM under = *TARVPlatformGet();
    g_below = &under;
    g_watched = rootFile;
    TARV_PLATFORM seeing = under;
    seeing.xattrForkStat = ModeSeeingForkStat;
    TARVPlatformSet(&seeing);
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "write" : "read");
        // Reset on each pass so that a call which never reaches the lookup leaves 0 and fails the
        // comparison with 0600.
        g_modeSeen = 0;
        char buf[16];
        if (write)
            (void)TARVEAXattrSet(linked.c_str(), TARV_EA_RESOURCE_FORK, "bytes", 5, 0);
        else
            (void)TARVEAXattrGet(linked.c_str(), TARV_EA_RESOURCE_FORK, buf, sizeof buf);
        EXPECT_EQ(g_modeSeen, 0600u);
        EXPECT_EQ(Mode(rootFile), 0600u);
    }
    TARVPlatformSet(&under);
}

TEST_F(EaXattrHfs, UnprefixedNamesAndListing)
{
    ASSERT_EQ(TARVEAXattrSet(file_.c_str(), TARV_EA_FINDER_INFO, "0123", 4, 0), 0);
    ASSERT_EQ(TARVEAXattrSet(file_.c_str(), "com.example.tag", "t", 1, 0), 0);
    ASSERT_EQ(TARVEAXattrEnum(file_.c_str(), &list_), 0);
    // Compared without sorting, so the double has to list the names in this order.
    EXPECT_EQ(Items(list_), (std::vector<std::string>{"com.apple.FinderInfo", "com.example.tag"}));
    char buf[8];
    EXPECT_EQ(TARVEAXattrGet(file_.c_str(), TARV_EA_FINDER_INFO, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // The first recorded call shows that the name reached the platform layer without a "user."
    // prefix.
    EXPECT_EQ(hfs_->Calls().front(), "set /volume1/mac/f com.apple.FinderInfo");
}

}  // namespace
