// The folder-tree copy on real volumes: tmpfs and ext4, a FUSE FAT mount presented as FAT,
// the ACL tool's stand-in and a platform table that records the DOS-attribute commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "as_user.h"
#include "copy/complete_copy.h"
#include "fs_double.h"
#include "tarv/copy.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/platform.h"
#include "planted.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

std::mutex g_mu;
std::vector<std::string> g_calls;

std::string FdPath(int fd)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    return n < 0 ? "?" : std::string(buf, static_cast<size_t>(n));
}
int RecordFcntl(int fd, int command, long)
{
    std::lock_guard<std::mutex> l(g_mu);
    char c[16];
    snprintf(c, sizeof c, " 0x%x", command);
    g_calls.push_back(FdPath(fd) + c);
    errno = EINVAL;
    return -1;
}

struct stat Stat(const std::string &path)
{
    struct stat st{};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The names below a folder, "/"-terminated for folders, in order.
std::vector<std::string> Tree(const std::string &dir)
{
    tarvtest::RunResult r = tarvtest::Run({"/bin/sh", "-c", "cd '" + dir + "' && find . -mindepth 1 | sort"});
    std::vector<std::string> out;
    size_t at = 0;
    while (at < r.out.size()) {
        const size_t nl = r.out.find('\n', at);
        std::string name = r.out.substr(at + 2, nl - at - 2);
        struct stat st{};
        if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            name += "/";
        out.push_back(name);
        at = nl + 1;
    }
    return out;
}

int g_asked = 0, g_cancelFrom = 0;
int CancelFromNth()
{
    ++g_asked;
    return g_cancelFrom != 0 && g_asked >= g_cancelFrom ? 1 : 0;
}
std::vector<std::pair<int64_t, int64_t>> g_progress;
int Progress(int64_t a, int64_t b)
{
    g_progress.emplace_back(a, b);
    return 0;
}
std::vector<std::pair<std::string, uint16_t>> g_errors;
int Error(const char *path, uint16_t code)
{
    g_errors.emplace_back(path, code);
    return 0;
}

// Run once at the cancel callback's first question, which comes after the folder was read
// and before its first entry is copied.
std::function<void()> g_atFirstQuestion;
int SwapAtFirstQuestion()
{
    if (g_atFirstQuestion) {
        std::function<void()> swap;
        swap.swap(g_atFirstQuestion);
        swap();
    }
    return 0;
}

// A FAT image made with mkfs.vfat and mounted with fusefat (writable).
class FuseFat {
public:
    explicit FuseFat(const std::string &dir) : disk_(16ULL << 20), dir_(dir)
    {
        EXPECT_EQ(tarvtest::Run({"/usr/sbin/mkfs.vfat", disk_.path()}).status, 0);
        MakeDirs(dir);
        const tarvtest::RunResult r = tarvtest::Run({"/usr/bin/fusefat", "-o", "rw+", disk_.path(), dir});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    ~FuseFat() { umount2(dir_.c_str(), MNT_DETACH); }

private:
    tarvtest::LoopDevice disk_;
    std::string dir_;
};

// The source volume "/volume1" and the ACL tool's stand-in.
class CopyDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_asked = g_cancelFrom = 0;
        g_progress.clear();
        g_errors.clear();
        g_calls.clear();
    }
    // A small tree: "a" and "sub/b" with streams, ".profile", "._x" beside "x", "@eaDir".
    void MakeTree(const std::string &root)
    {
        WriteFile(root + "/a", "file a");
        WriteFile(root + "/.profile", "profile");
        WriteFile(root + "/x", "file x");
        WriteFile(root + "/sub/b", "file b");
        WriteFile(root + "/sub/deeper/c", "file c");
        WriteFile(root + "/@eaDir/a@TarvEAStream", "stream of a");
        WriteFile(root + "/sub/@eaDir/b@TarvEAStream", "stream of b");
        WriteFile(root + "/._x", std::string("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + "side file of x");
    }
    std::unique_ptr<fstest::Mount> source_ = fstest::Tmpfs("/volume1", "64m");
    tarvtest::StandIn acl_ = tarvtest::InstallStandIn(TARV_COPY_ACL_TOOL);
};

TEST_F(CopyDir, MoveAcrossFileSystems)
{
    fstest::Volume ext4("ext4", "/volume2");
    MakeTree("/volume1/share/tree");
    const struct timespec times[2] = {{1300000000, 0}, {1200000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/volume1/share/tree/sub", times, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, "/volume1/share/tree", times, 0), 0);
    TARVCOPYOPT opt{};
    opt.blMove = 1;
    EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/share/tree", "/volume2/tree", &opt), 0);
    EXPECT_FALSE(Exists("/volume1/share/tree"));
    EXPECT_EQ(Tree("/volume2/tree"),
              (std::vector<std::string>{".profile", "@eaDir/", "@eaDir/a@TarvEAStream", "@eaDir/x@TarvEAStream", "a",
                                        "sub/", "sub/@eaDir/", "sub/@eaDir/b@TarvEAStream", "sub/b", "sub/deeper/",
                                        "sub/deeper/@eaDir/", "sub/deeper/c", "x"}));
    EXPECT_EQ(ReadFile("/volume2/tree/@eaDir/a@TarvEAStream"), "stream of a");
    EXPECT_EQ(ReadFile("/volume2/tree/sub/deeper/c"), "file c");
    EXPECT_EQ(Stat("/volume2/tree/sub").st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(Stat("/volume2/tree").st_mtim.tv_sec, 1200000000);
    for (const char *p : {"/volume2/tree", "/volume2/tree/sub", "/volume2/tree/sub/b"}) {
        EXPECT_EQ(Stat(p).st_uid, 1024u) << p;
        EXPECT_EQ(Stat(p).st_gid, 100u) << p;
    }
}

TEST_F(CopyDir, MoveWithinOneFileSystemIsARename)
{
    WriteFile("/volume1/tree/a", std::string(1000, 'a'));
    WriteFile("/volume1/tree/sub/b", std::string(234, 'b'));
    const ino_t inode = Stat("/volume1/tree").st_ino;
    TARVCOPYOPT opt{};
    opt.blMove = 1;
    opt.pfnProgress = Progress;
    EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/tree", "/volume1/moved", &opt), 0);
    EXPECT_EQ(Stat("/volume1/moved").st_ino, inode);
    EXPECT_FALSE(Exists("/volume1/tree"));
    EXPECT_EQ(g_progress, (std::vector<std::pair<int64_t, int64_t>>{{1234, 0}}));
}

TEST_F(CopyDir, ExistingTargetFolderKeepsTheMovedSource)
{
    auto other = fstest::Tmpfs("/volume2", "16m");
    MakeTree("/volume1/tree");
    // Metadata of the folder's own that no entry takes along.
    WriteFile("/volume1/tree/@eaDir/TARV@folder_thumb", "thumb");
    MakeDirs("/volume2/tree");
    WriteFile("/volume2/tree/old", "was there");
    TARVCOPYOPT opt{};
    opt.blMove = 1;
    EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/tree", "/volume2/tree", &opt), 0);
    EXPECT_EQ(ReadFile("/volume2/tree/old"), "was there");
    EXPECT_EQ(ReadFile("/volume2/tree/sub/b"), "file b");
    EXPECT_TRUE(Exists("/volume1/tree"));
    EXPECT_EQ(ReadFile("/volume1/tree/@eaDir/TARV@folder_thumb"), "thumb");
}

TEST_F(CopyDir, FailingEntriesWithAndWithoutStopAtFailure)
{
    auto other = fstest::Tmpfs("/volume2", "16m");
    const struct {
        const char *what;
        int move, stop, result;
    } cases[] = {
        {"skip the failure", 0, 0, 0},
        {"stop at the failure", 0, 1, -1},
        {"move, skipping the failure", 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll("/volume1/tree");
        tarvtest::RemoveAll("/volume2/tree");
        WriteFile("/volume1/tree/a", "a");
        WriteFile("/volume1/tree/blocked", "blocked");
        WriteFile("/volume1/tree/@eaDir/blocked@TarvEAStream", "stream of blocked");
        WriteFile("/volume1/tree/z", "z");
        MakeDirs("/volume2/tree/blocked");
        g_errors.clear();
        TARVCOPYOPT opt{};
        opt.existTarget = TARV_COPY_EXIST_OVERWRITE;
        opt.blMove = c.move;
        opt.blStopOnError = c.stop;
        opt.pfnError = Error;
        EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/tree", "/volume2/tree", &opt), c.result);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0], std::make_pair(std::string("/volume1/tree/blocked"), uint16_t{TLIB_ERR_IS_DIR}));
        if (c.stop == 0) {
            EXPECT_EQ(ReadFile("/volume2/tree/a"), "a");
            EXPECT_EQ(ReadFile("/volume2/tree/z"), "z");
        }
        if (c.move) {
            EXPECT_EQ(ReadFile("/volume1/tree/blocked"), "blocked");
            EXPECT_EQ(ReadFile("/volume1/tree/@eaDir/blocked@TarvEAStream"), "stream of blocked");
            EXPECT_FALSE(Exists("/volume1/tree/a"));
        }
    }
}

TEST_F(CopyDir, FatTargetsGetAdaptedNames)
{
    FuseFat fat("/volumeUSB1/usbshare1");
    WriteFile("/volume1/tree/a:b", "colon");
    WriteFile("/volume1/tree/c?d", "question");
    WriteFile("/volume1/tree/plain", "plain");
    {
        tarvtest::FsDouble fs;
        fs.PresentAs("/volumeUSB1/usbshare1", tarvtest::kMagicVfat);
        EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/tree", "/volumeUSB1/usbshare1/presented", nullptr), 0);
    }
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1/presented/a-b"), "colon");
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1/presented/c-d"), "question");
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1/presented/plain"), "plain");

    // Without the presentation the real FAT refuses the two names; the rest is copied.
    TARVCOPYOPT opt{};
    opt.pfnError = Error;
    EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/tree", "/volumeUSB1/usbshare1/plain", &opt), 0);
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1/plain/plain"), "plain");
    EXPECT_EQ(g_errors.size(), 2u);
}

TEST_F(CopyDir, HostileTargets)
{
    MakeTree("/volume1/tree");
    EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/tree", "/volume1/tree/sub/copy", nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_FALSE(Exists("/volume1/tree/sub/copy"));
    ASSERT_EQ(symlink("/volume1/tree", "/volume1/alias"), 0);
    EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/alias/", "/volume1/tree/new", nullptr), -1);
    EXPECT_FALSE(Exists("/volume1/tree/new"));

    // A link at a sub-folder's target name is not a folder; the outside stays untouched.
    MakeDirs("/volume1/outside");
    MakeDirs("/volume1/copy");
    ASSERT_EQ(symlink("/volume1/outside", "/volume1/copy/sub"), 0);
    TARVCOPYOPT opt{};
    opt.pfnError = Error;
    opt.existTarget = TARV_COPY_EXIST_OVERWRITE;
    EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/tree", "/volume1/copy", &opt), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], std::make_pair(std::string("/volume1/copy/sub"), uint16_t{TLIB_ERR_NOT_DIR}));
    EXPECT_EQ(Tree("/volume1/outside"), std::vector<std::string>{});
    EXPECT_EQ(ReadFile("/volume1/copy/a"), "file a");
}

TEST_F(CopyDir, Cancel)
{
    MakeTree("/volume1/tree");
    TARVCOPYOPT opt{};
    opt.pfnCancel = CancelFromNth;
    g_cancelFrom = 1;
    EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/tree", "/volume1/copy", &opt), 0);
    EXPECT_EQ(Tree("/volume1/copy"), std::vector<std::string>{});

    // Cancelled halfway through a move across file systems: every file is whole on one side.
    auto other = fstest::Tmpfs("/volume2", "16m");
    for (int i = 0; i < 10; ++i)
        WriteFile("/volume1/many/f" + std::to_string(i), std::string(1000 + i, char('a' + i)));
    opt.blMove = 1;
    g_asked = 0;
    g_cancelFrom = 6;
    EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/many", "/volume2/many", &opt), 0);
    int inSource = 0, inTarget = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "/f" + std::to_string(i), want(1000 + i, char('a' + i));
        const bool s = Exists("/volume1/many" + name), t = Exists("/volume2/many" + name);
        EXPECT_TRUE(s || t) << name;
        if (s) {
            EXPECT_EQ(ReadFile("/volume1/many" + name), want);
            ++inSource;
        } else {
            EXPECT_EQ(ReadFile("/volume2/many" + name), want);
            ++inTarget;
        }
    }
    EXPECT_GT(inSource, 0);
    EXPECT_GT(inTarget, 0);
}

TEST_F(CopyDir, DosAttributesAndAclForEveryFolderAndFile)
{
    // The stand-in keeps the calls of the tests before this one in the process.
    const size_t earlier = acl_.CommandLines().size();
    TARV_PLATFORM p = *TARVPlatformGet();
    p.fileDosAttrFcntl = RecordFcntl;
    TARVPlatformSet(&p);
    WriteFile("/volume1/tree/a", "a");
    WriteFile("/volume1/tree/sub/b", "b");
    TARVCOPYOPT opt{};
    opt.blCopyAcl = 1;
    EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/tree", "/volume1/copy", &opt), 0);
    TARVPlatformSet(nullptr);
    const std::set<std::string> calls(g_calls.begin(), g_calls.end());
    for (const char *dir : {"/volume1/copy", "/volume1/copy/sub"})
        for (const char *cmd : {" 0x202", " 0x203", " 0x204"})
            EXPECT_EQ(calls.count(std::string(dir) + cmd), 1u) << dir << cmd;
    std::vector<std::string> acl = acl_.CommandLines();
    acl.erase(acl.begin(), acl.begin() + static_cast<long>(std::min(earlier, acl.size())));
    std::sort(acl.begin(), acl.end());
    // Each "@eaDir" the metadata copy makes beside a copied entry gets its ACL too.
    EXPECT_EQ(acl, (std::vector<std::string>{"-copy /volume1/tree /volume1/copy", "-copy /volume1/tree/a /volume1/copy/a",
                                             "-copy /volume1/tree/sub /volume1/copy/sub",
                                             "-copy /volume1/tree/sub/b /volume1/copy/sub/b",
                                             "-set-eadir-acl /volume1/@eaDir", "-set-eadir-acl /volume1/copy/@eaDir",
                                             "-set-eadir-acl /volume1/copy/sub/@eaDir"}));
    EXPECT_EQ(ReadFile("/volume1/copy/sub/b"), "b");
}

TEST_F(CopyDir, EntryPathsThatDoNotFitFailThatEntry)
{
    // The source's deepest path fits 4,096 bytes, the target's longer root makes it too long.
    std::string deep = "/volume1/s";
    for (int i = 0; i < 15; ++i)
        deep += "/" + std::string(250, char('a' + i));
    WriteFile(deep + "/f", "deep");
    WriteFile("/volume1/s/top", "top");
    const std::string target = "/volume1/" + std::string(250, 'T') + "/" + std::string(79, 'U');
    MakeDirs("/volume1/" + std::string(250, 'T'));
    for (const int stop : {0, 1}) {
        SCOPED_TRACE(stop);
        tarvtest::RemoveAll(target);
        TARVCOPYOPT opt{};
        opt.blStopOnError = stop;
        EXPECT_EQ(TARVCopyFileCopyDirectory("/volume1/s", target.c_str(), &opt), stop ? -1 : 0);
        if (stop) {
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NAME_TOO_LONG);
        } else {
            EXPECT_EQ(ReadFile(target + "/top"), "top");
            EXPECT_TRUE(Exists(target + deep.substr(10, 14 * 251)));
        }
    }
}

// A share user swaps, when the walk asks its first cancel question, the folder's files for
// links to a file of root's, or a folder (a sub-folder, the target folder, the folder
// itself) for a link to a folder of root's. Nothing of root's is read, written or removed.
TEST_F(CopyDir, SwapsDuringTheWalkAreNotFollowed)
{
    auto other = fstest::Tmpfs("/volume2", "16m");
    // Root's own file and folder, on a file system the copy knows (the sandbox's "/etc" is
    // an overlay, whose type the copy would refuse before reading anything).
    auto roots = fstest::Tmpfs("/etc/roots", "1m");
    const std::string victim = "/etc/roots/victim", rootDir = "/etc/roots/dir";
    const std::string share = "/volume1/share", tree = share + "/tree";
    const struct {
        const char *what;
        int move;
        const char *target;
        std::vector<std::pair<std::string, std::string>> swaps;  // {user's path, link target}
    } cases[] = {
        {"files and the target folder", 0, "/volume1/share/copy",
         {{tree + "/a", victim}, {tree + "/b", victim}, {share + "/copy", rootDir}}},
        {"a sub-folder", 0, "/volume1/share/copy", {{tree + "/sub", rootDir}}},
        {"the folder itself, moved to another volume", 1, "/volume2/copy", {{tree, rootDir}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(share);
        tarvtest::RemoveAll("/volume2/copy");
        tarvtest::RemoveAll(rootDir);
        WriteFile(victim, "root's own secret\n", 0600);
        for (const char *name : {"c", "@eaDir/a@TarvEAStream"})
            WriteFile(rootDir + "/" + name, "root's file\n");
        const uid_t user = tarvtest::kOtherUid;
        const gid_t users = tarvtest::kUsersGid;
        WriteFile(tree + "/a", "the user's a", 0644, user, users);
        WriteFile(tree + "/b", "the user's b", 0644, user, users);
        WriteFile(tree + "/sub/c", "the user's c", 0644, user, users);
        for (const std::string &d : {share, tree, tree + "/sub"})
            ASSERT_EQ(chown(d.c_str(), user, users), 0);
        const auto rootBefore = tarvtest::TreeSnapshot(rootDir);
        bool swapped = false;
        g_atFirstQuestion = [&] {
            swapped = tarvtest::AsUser(user, [&] {
                for (const auto &[path, target] : c.swaps) {
                    // Files go; folders move out of the tree, so the walk never meets them.
                    struct stat st{};
                    if (lstat(path.c_str(), &st) != 0)
                        return false;
                    const std::string aside = share + "/aside" + std::to_string(st.st_ino);
                    if ((S_ISDIR(st.st_mode) ? rename(path.c_str(), aside.c_str()) : unlink(path.c_str())) != 0 ||
                        symlink(target.c_str(), path.c_str()) != 0)
                        return false;
                }
                return true;
            });
        };
        TARVCOPYOPT opt{};
        opt.blMove = c.move;
        opt.pfnCancel = SwapAtFirstQuestion;
        (void)TARVCopyFileCopyDirectory(tree.c_str(), c.target, &opt);
        ASSERT_TRUE(swapped) << "the user could not swap";
        EXPECT_EQ(ReadFile(victim), "root's own secret\n");
        EXPECT_EQ(Stat(victim).st_mode & 07777, 0600u);
        EXPECT_EQ(tarvtest::TreeSnapshot(rootDir), rootBefore);
        // No copy holds a text of root's.
        for (const std::string &where : {share, std::string("/volume2")}) {
            for (const auto &[path, what] : tarvtest::TreeSnapshot(where))
                EXPECT_EQ(what.find("root's"), std::string::npos) << path;
        }
    }
}

// The progress of a move by rename counts the moved tree's own files: a link a share user
// put in it to a file or a folder of root's counts nothing of those, and a link back up the
// tree ends.
TEST_F(CopyDir, TheMovesSizeCountsOnlyTheTreesOwnFiles)
{
    auto roots = fstest::Tmpfs("/etc/roots", "1m");
    WriteFile("/etc/roots/victim", std::string(5000, 's'), 0600);
    WriteFile("/etc/roots/dir/big", std::string(7000, 'd'), 0600);
    const std::string share = "/volume1/share", tree = share + "/tree";
    const uid_t user = tarvtest::kOtherUid;
    for (const char *to : {"/etc/roots/victim", "/etc/roots/dir", "/volume1/share"}) {
        SCOPED_TRACE(to);
        tarvtest::RemoveAll(share);
        WriteFile(tree + "/a", std::string(1000, 'a'), 0644, user, tarvtest::kUsersGid);
        WriteFile(tree + "/sub/b", std::string(234, 'b'), 0644, user, tarvtest::kUsersGid);
        for (const std::string &d : {share, tree, tree + "/sub"})
            ASSERT_EQ(chown(d.c_str(), user, tarvtest::kUsersGid), 0);
        ASSERT_TRUE(tarvtest::AsUser(user, [&] { return symlink(to, (tree + "/sub/link").c_str()) == 0; }));
        g_progress.clear();
        TARVCOPYOPT opt{};
        opt.blMove = 1;
        opt.pfnProgress = Progress;
        EXPECT_EQ(TARVCopyFileCopyDirectory(tree.c_str(), (share + "/moved").c_str(), &opt), 0);
        EXPECT_EQ(g_progress, (std::vector<std::pair<int64_t, int64_t>>{{1234, 0}}));
    }
}

// The check after a complete copy reads only the two trees: a share user who swaps the
// source folder for a link to a folder of root's once the copy is done (at the cancel
// question asked after it) makes it read none of root's entries.
int g_questions = 0, g_swapAt = 0;
int SwapAtNthQuestion()
{
    if (++g_questions == g_swapAt)
        return SwapAtFirstQuestion();
    return 0;
}

TEST_F(CopyDir, TheCompletenessCheckReadsOnlyTheTwoTrees)
{
    auto roots = fstest::Tmpfs("/etc/roots", "1m");
    WriteFile("/etc/roots/dir/root-only", "root's file\n", 0600);
    const auto rootBefore = tarvtest::TreeSnapshot("/etc/roots");
    const std::string share = "/volume1/share", tree = share + "/tree";
    const uid_t user = tarvtest::kOtherUid;
    WriteFile(tree + "/a", "the user's a", 0644, user, tarvtest::kUsersGid);
    WriteFile(tree + "/sub/b", "the user's b", 0644, user, tarvtest::kUsersGid);
    for (const std::string &d : {share, tree, tree + "/sub"})
        ASSERT_EQ(chown(d.c_str(), user, tarvtest::kUsersGid), 0);
    TARVCOPYOPT opt{};
    opt.pfnCancel = SwapAtNthQuestion;
    // The questions of a whole check, the last of them asked after the copy.
    g_questions = g_swapAt = 0;
    ASSERT_EQ(tarv::copy::CopyTreeComplete(tree.c_str(), (share + "/first").c_str(), &opt), 0);
    const int questions = g_questions;

    bool swapped = false;
    g_atFirstQuestion = [&] {
        swapped = tarvtest::AsUser(user, [&] {
            return rename(tree.c_str(), (share + "/aside").c_str()) == 0 && symlink("/etc/roots/dir", tree.c_str()) == 0;
        });
    };
    g_questions = 0;
    g_swapAt = questions;
    tarvtest::SyslogClear();
    EXPECT_EQ(tarv::copy::CopyTreeComplete(tree.c_str(), (share + "/second").c_str(), &opt), -1);
    ASSERT_TRUE(swapped) << "the user could not swap";
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_COPY);
    EXPECT_TRUE(tarvtest::SyslogContains("The copy is incomplete: " + tree + " cannot be read"));
    EXPECT_FALSE(tarvtest::SyslogContains("root-only"));
    EXPECT_EQ(tarvtest::TreeSnapshot("/etc/roots"), rootBefore);
    EXPECT_EQ(ReadFile(share + "/second/sub/b"), "the user's b");
}

// A tree far deeper than the process has descriptors for (two per level would need 600) is
// copied and moved whole, as the copy by paths took it. The target is presented as FAT, so
// that no level starts the ACL tool.
TEST_F(CopyDir, TreesDeeperThanTheDescriptorLimitAreCopied)
{
    constexpr int kDepth = 300;
    auto target = fstest::Tmpfs("/volume2", "16m");
    tarvtest::FsDouble fs;
    fs.PresentAs("/volume2", tarvtest::kMagicVfat);
    std::string deepest = "/volume1/deep";
    for (int i = 0; i < kDepth; ++i)
        deepest += "/d";
    MakeDirs(deepest);
    WriteFile(deepest + "/f", "at the bottom");
    struct rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    for (const int move : {0, 1}) {
        SCOPED_TRACE(move ? "move" : "copy");
        tarvtest::RemoveAll("/volume2/deep");
        TARVCOPYOPT opt{};
        opt.blMove = move;
        struct rlimit low = saved;
        low.rlim_cur = 128;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        const int result = TARVCopyFileCopyDirectory("/volume1/deep", "/volume2/deep", &opt);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_EQ(result, 0) << std::hex << TLIBCErrGet();
        EXPECT_EQ(ReadFile("/volume2" + deepest.substr(8) + "/f"), "at the bottom");
        EXPECT_EQ(Exists("/volume1/deep"), move == 0);
        if (move)
            continue;
        // The check of a complete copy walks as deep.
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        const int complete = tarv::copy::CopyTreeComplete("/volume1/deep", "/volume2/deep", &opt);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        EXPECT_EQ(complete, 0) << std::hex << TLIBCErrGet();
    }
    // And so does the count of a move by rename.
    TARVCOPYOPT opt{};
    opt.blMove = 1;
    opt.pfnProgress = Progress;
    struct rlimit low = saved;
    low.rlim_cur = 128;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const int moved = TARVCopyFileCopyDirectory("/volume2/deep", "/volume2/moved", &opt);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(g_progress, (std::vector<std::pair<int64_t, int64_t>>{{13, 0}}));
}

}  // namespace
