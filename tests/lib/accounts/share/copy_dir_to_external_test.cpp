// The folder-tree copy to an external volume through "@tmp" beside the target, on real
// ext4 volumes and a FUSE FAT mount presented as FAT.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "as_user.h"
#include "fs_double.h"
#include "planted.h"
#include "swapper.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

std::vector<std::pair<std::string, uint16_t>> g_errors;
int Error(const char *path, uint16_t code)
{
    g_errors.emplace_back(path, code);
    return 0;
}

// A FAT image made with mkfs.vfat and mounted with fusefat (writable).
class FuseFat {
public:
    explicit FuseFat(const std::string &dir) : disk_(16ULL << 20), dir_(dir)
    {
        EXPECT_EQ(tarvtest::Run({"/usr/sbin/mkfs.vfat", disk_.path()}).status, 0);
        tarvtest::MakeDirs(dir);
        const tarvtest::RunResult r = tarvtest::Run({"/usr/bin/fusefat", "-o", "rw+", disk_.path(), dir});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    ~FuseFat() { umount2(dir_.c_str(), MNT_DETACH); }

private:
    tarvtest::LoopDevice disk_;
    std::string dir_;
};

class CopyDirToExternal : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_errors.clear();
        WriteFile("/volume1/@download/a", std::string(1000, 'a'));
        WriteFile("/volume1/@download/sub/b", std::string(3000, 'b'));
    }
    std::unique_ptr<fstest::Volume> source_ = std::make_unique<fstest::Volume>("ext4", "/volume1", 0, 64 * fstest::kMiB);
    tarvtest::StandIn acl_ = tarvtest::InstallStandIn(TARV_COPY_ACL_TOOL);
};

TEST_F(CopyDirToExternal, StagedBesideTheTargetThenMovedIntoPlace)
{
    fstest::Volume usb("ext4", "/volumeUSB1/usbshare1-1", 0, 16 * fstest::kMiB);
    // Another copy staged in the same place is left alone.
    WriteFile("/volumeUSB1/usbshare1-1/@tmp/other/f", "another copy");
    WriteFile("/volumeUSB1/usbshare1-1/@download/old", "replaced");
    ASSERT_EQ(TARVCopyDirToExternal("/volume1/@download", "/volumeUSB1/usbshare1-1/@download", 1, nullptr), 0);
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1-1/@download/sub/b"), std::string(3000, 'b'));
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare1-1/@download/old"));
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare1-1/@tmp/@download"));
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1-1/@tmp/other/f"), "another copy");
    EXPECT_TRUE(Exists("/volume1/@download/a"));  // keep 1

    ASSERT_EQ(TARVCopyDirToExternal("/volume1/@download", "/volumeUSB1/usbshare1-1/@download", 0, nullptr), 0);
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1-1/@download/a"), std::string(1000, 'a'));
    EXPECT_FALSE(Exists("/volume1/@download"));
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1-1/@tmp/other/f"), "another copy");

    // A target too small: nothing staged is left and the source stays.
    WriteFile("/volume1/@download/a", std::string(1000, 'a'));
    WriteFile("/volume1/@download/big", std::string(24 << 20, 'x'));
    EXPECT_EQ(TARVCopyDirToExternal("/volume1/@download", "/volumeUSB1/usbshare1-1/@download", 0, nullptr), -1);
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare1-1/@tmp/@download"));
    EXPECT_EQ(ReadFile("/volume1/@download/a"), std::string(1000, 'a'));
    EXPECT_TRUE(Exists("/volume1/@download/big"));
}

TEST_F(CopyDirToExternal, TheMoveWordLeavesTheSourceToTheKeepFlag)
{
    fstest::Volume usb("ext4", "/volumeUSB1/usbshare1-1", 0, 16 * fstest::kMiB);
    tarvtest::RemoveAll("/volume1/@download/sub");
    TARVCOPYOPT opt{};
    opt.blMove = 1;
    for (const int keep : {1, 0}) {
        SCOPED_TRACE(keep);
        ASSERT_EQ(TARVCopyDirToExternal("/volume1/@download", "/volumeUSB1/usbshare1-1/@download", keep, &opt), 0);
        EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1-1/@download/a"), std::string(1000, 'a'));
        EXPECT_FALSE(Exists("/volumeUSB1/usbshare1-1/@tmp/@download"));
        EXPECT_EQ(Exists("/volume1/@download/a"), keep == 1);
    }
    EXPECT_EQ(opt.blMove, 1);  // the caller's options are its own
}

TEST_F(CopyDirToExternal, OntoFatOnlyACompleteCopyRemovesTheSource)
{
    FuseFat fat("/volumeUSB1/usbshare1-2");
    tarvtest::FsDouble fs;
    fs.PresentAs("/volumeUSB1/usbshare1-2", tarvtest::kMagicVfat);

    // FAT takes no file of 4 GiB: the copy is incomplete, so the source stays whole.
    ASSERT_EQ(truncate("/volume1/@download/a", 0), 0);
    WriteFile("/volume1/@download/huge", "");
    ASSERT_EQ(truncate("/volume1/@download/huge", 4294967296LL), 0);
    TARVCOPYOPT opt{};
    opt.pfnError = Error;
    EXPECT_EQ(TARVCopyDirToExternal("/volume1/@download", "/volumeUSB1/usbshare1-2/@download", 0, &opt), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_COPY);
    EXPECT_EQ(g_errors, (std::vector<std::pair<std::string, uint16_t>>{
                            {"/volume1/@download/huge", TLIB_ERR_FAT_TOO_LARGE}}));
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare1-2/@tmp/@download"));
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare1-2/@download"));
    EXPECT_TRUE(Exists("/volume1/@download/huge"));
    EXPECT_EQ(ReadFile("/volume1/@download/sub/b"), std::string(3000, 'b'));

    // A name FAT cannot hold arrives adapted, and that counts as a complete copy. (The
    // FUSE FAT's folder rename drops the folder's entries, so what "mv" leaves in place
    // is not read here, and keep 1 leaves the source.)
    ASSERT_EQ(unlink("/volume1/@download/huge"), 0);
    WriteFile("/volume1/@download/a:b", "colon");
    EXPECT_EQ(TARVCopyDirToExternal("/volume1/@download", "/volumeUSB1/usbshare1-2/@download", 1, nullptr), 0);
    EXPECT_FALSE(Exists("/volumeUSB1/usbshare1-2/@tmp/@download"));
    EXPECT_EQ(ReadFile("/volume1/@download/a:b"), "colon");
}

TEST_F(CopyDirToExternal, BadArguments)
{
    for (auto [src, dst] : {std::pair<const char *, const char *>{nullptr, "/volumeUSB1/x"},
                            {"/volume1/@download", nullptr},
                            {"", "/volumeUSB1/x"},
                            {"/volume1/@download", ""}}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVCopyDirToExternal(src, dst, 0, nullptr), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_TRUE(Exists("/volume1/@download/a"));
}

// A user of the external share swaps a folder root is about to use for a link to a folder
// of root's, moving the folder aside with whatever root put in it: the old target while
// root empties it, or the staging folder "@tmp" the moment root makes it, or before the
// call. The staged copy goes nowhere else, and root's folder keeps
// its mode and every entry, the one named like the staged copy too; without a swap the
// target is made 0777.
TEST_F(CopyDirToExternal, ALinkSwappedInOnTheWayIsNotFollowed)
{
    fstest::Volume usb("ext4", "/volumeUSB1/usbshare1-1", 0, 16 * fstest::kMiB);
    const std::string share = "/volumeUSB1/usbshare1-1", dst = share + "/@download";
    const std::string staging = share + "/@tmp", aside = share + "/aside";
    ASSERT_EQ(chmod(share.c_str(), 0777), 0);
    constexpr char kRootDir[] = "/etc/rootdir";
    enum class Swap { kNone, kTargetWhenRemoved, kStagingWhenMade, kStagingBefore };
    const struct {
        const char *name;
        Swap swap;
        std::vector<int> codes;  // one of them, by how far root got before the swap
    } cases[] = {
        {"not swapped", Swap::kNone, {}},
        {"the target when removed", Swap::kTargetWhenRemoved, {TLIB_ERR_MOVE_INTO_PLACE}},
        {"@tmp when made", Swap::kStagingWhenMade, {TLIB_ERR_MKDIR, TLIB_ERR_COPY, TLIB_ERR_MOVE_INTO_PLACE}},
        {"@tmp before the call", Swap::kStagingBefore, {TLIB_ERR_MKDIR}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool swap = c.swap != Swap::kNone;
        std::map<std::string, std::string> before;
        int result = 0, swaps = 0;
        // On a loaded machine root may be done with the name before the user's link: that
        // attempt proves nothing and is made again.
        for (int attempt = 0; attempt < 20; ++attempt) {
            tarvtest::RemoveAll(kRootDir);
            WriteFile(std::string(kRootDir) + "/f", "root's file\n", 0600);
            WriteFile(std::string(kRootDir) + "/@download/f", "root's folder of the staged copy's name\n", 0600);
            ASSERT_EQ(chmod(kRootDir, 0700), 0);
            before = tarvtest::TreeSnapshot(kRootDir);
            tarvtest::RemoveAll(dst);
            tarvtest::RemoveAll(staging);
            tarvtest::RemoveAll(aside);
            // Enough old entries for the user to act while root empties the old target.
            for (int k = 0; k < 100; ++k)
                WriteFile(dst + "/old" + std::to_string(k), "the user's", 0666, tarvtest::kOtherUid,
                          tarvtest::kUsersGid);
            ASSERT_EQ(chown(dst.c_str(), tarvtest::kOtherUid, tarvtest::kUsersGid), 0);
            if (c.swap == Swap::kStagingBefore) {
                ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid,
                                             [&] { return symlink(kRootDir, staging.c_str()) == 0; }));
            }
            bool swapped = false;
            tarvtest::Swapper user(
                {{share, IN_CREATE}, {dst, IN_DELETE}}, [&](const std::string &dir, const inotify_event &e) {
                    if (swapped || e.len == 0)
                        return 0;
                    if (c.swap == Swap::kTargetWhenRemoved && dir == dst && (e.mask & IN_DELETE) != 0) {
                        swapped = true;
                        return rename(dst.c_str(), aside.c_str()) == 0 && symlink(kRootDir, dst.c_str()) == 0 ? 1 : 0;
                    }
                    if (c.swap == Swap::kStagingWhenMade && (e.mask & IN_CREATE) != 0 && (e.mask & IN_ISDIR) != 0 &&
                        strcmp(e.name, "@tmp") == 0) {
                        swapped = true;
                        return rename(staging.c_str(), aside.c_str()) == 0 && symlink(kRootDir, staging.c_str()) == 0
                                   ? 1
                                   : 0;
                    }
                    return 0;
                });
            ASSERT_TRUE(user.ready());
            result = TARVCopyDirToExternal("/volume1/@download", dst.c_str(), 1, nullptr);
            swaps = user.Finish();
            if (c.swap == Swap::kStagingBefore)
                swaps = 1;
            if (swaps == (swap ? 1 : 0) && (result != 0 || !swap))
                break;
        }
        ASSERT_EQ(swaps, swap ? 1 : 0) << "the user could not swap";
        struct stat st{};
        ASSERT_EQ(stat(kRootDir, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(tarvtest::TreeSnapshot(kRootDir), before);
        if (swap) {
            EXPECT_EQ(result, -1);
            const int code = TLIBCErrGet();
            EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end()) << std::hex << code;
            if (c.swap == Swap::kTargetWhenRemoved)
                EXPECT_FALSE(Exists(share + "/@tmp/@download"));
        } else {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(lstat(dst.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0777u);
            EXPECT_EQ(ReadFile(dst + "/sub/b"), std::string(3000, 'b'));
        }
        tarvtest::RemoveAll(dst);
        tarvtest::RemoveAll(staging);
        tarvtest::RemoveAll(aside);
    }
}

}  // namespace
