// The single-file copy on real volumes: tmpfs and ext4, folders presented as FAT, sparse
// sources that are never written out, FIFOs and devices, the ACL tool's stand-in and a
// platform table that records the DOS-attribute commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "copy/copy_internal.h"
#include "fs_double.h"
#include "tarv/copy.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/file_stat.h"
#include "tarv/fs.h"
#include "tarv/platform.h"
#include "as_user.h"
#include "planted.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

constexpr uint64_t kMiB = 1ULL << 20;

// What the platform's DOS-attribute command was asked, "<path> <cmd> <arg>", and the
// attribute word the status calls report.
std::mutex g_mu;
std::vector<std::string> g_calls;
uint32_t g_attrWord = 0;

std::string FdPath(int fd)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    return n < 0 ? "?" : std::string(buf, static_cast<size_t>(n));
}
int RecordFcntl(int fd, int command, long arg)
{
    std::lock_guard<std::mutex> l(g_mu);
    char c[64];
    snprintf(c, sizeof c, " 0x%x %ld", command, arg);
    g_calls.push_back(FdPath(fd) + c);
    errno = EINVAL;  // as this kernel answers
    return -1;
}
int AttrFStat(int fd, int flags, TARVSTAT *st)
{
    const int r = TARVPlatformDefaultGet()->fileFStat(fd, flags, st);
    if (r == 0)
        st->attr |= g_attrWord;
    return r;
}

class Recorder {
public:
    Recorder()
    {
        TARV_PLATFORM p = *TARVPlatformGet();
        p.fileDosAttrFcntl = RecordFcntl;
        p.fileFStat = AttrFStat;
        TARVPlatformSet(&p);
        g_calls.clear();
        g_attrWord = 0;
    }
    ~Recorder() { TARVPlatformSet(nullptr); }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> l(g_mu);
        return std::exchange(g_calls, {});
    }
};

void Sparse(const std::string &path, uint64_t size)
{
    WriteFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

struct stat Stat(const std::string &path)
{
    struct stat st{};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Cancel callbacks: never, or from the n-th question on.
int g_asked = 0, g_cancelFrom = 0;
int CancelFromNth()
{
    ++g_asked;
    return g_cancelFrom != 0 && g_asked >= g_cancelFrom ? 1 : 0;
}
std::vector<std::pair<int64_t, int64_t>> g_progress;
int Progress(int64_t chunk, int64_t done)
{
    g_progress.emplace_back(chunk, done);
    return 0;
}
std::vector<std::pair<std::string, uint16_t>> g_errors;
int Error(const char *path, uint16_t code)
{
    g_errors.emplace_back(path, code);
    return 0;
}

// The source volume "/volume1" (tmpfs) and the ACL tool's stand-in.
class CopyFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_asked = g_cancelFrom = 0;
        g_progress.clear();
        g_errors.clear();
        MakeDirs("/volume1/src");
    }
    std::unique_ptr<fstest::Mount> source_ = fstest::Tmpfs("/volume1", "64m");
    tarvtest::StandIn acl_ = tarvtest::InstallStandIn(TARV_COPY_ACL_TOOL);
};

TEST_F(CopyFile, RefusedCopiesLeaveTheExistingTargetAsItWas)
{
    const std::string old(1024, 'o');
    constexpr int kOverwrite = TARV_COPY_EXIST_OVERWRITE;
    const struct {
        const char *what;
        uint64_t size;
        const char *volumeSize;  // of the target tmpfs
        bool fat;
        int exist;
        bool sameFile;  // the source is a hard link of the target
        int cancelFrom;
        int result, code;
        bool targetKept;  // else it is gone
    } cases[] = {
        {"200 MiB into 100 MiB free", 200 * kMiB, "101m", false, kOverwrite, false, 0, -1, TLIB_ERR_NO_SPACE, true},
        {"4 GiB onto FAT", 4294967296ULL, "16m", true, kOverwrite, false, 0, -1, TLIB_ERR_FAT_TOO_LARGE, true},
        {"one byte less, cancelled after the first chunk", 4294967295ULL, "5g", true, kOverwrite, false, 2, 0, 0,
         false},
        {"100 MiB into 60 MiB free, at write time", 100 * kMiB, "60m", false, kOverwrite, false, 0, -1,
         TLIB_ERR_NO_SPACE, false},
        // The same file and a kept target are settled before the sizes are checked.
        {"4 GiB onto itself on FAT", 4294967296ULL, "16m", true, kOverwrite, true, 0, 0, 0, true},
        {"200 MiB onto itself, 100 MiB free", 200 * kMiB, "101m", false, kOverwrite, true, 0, 0, 0, true},
        {"4 GiB onto FAT, the target skipped", 4294967296ULL, "16m", true, TARV_COPY_EXIST_SKIP, false, 0, 0, 0,
         true},
        {"200 MiB into 100 MiB free, the target skipped", 200 * kMiB, "101m", false, TARV_COPY_EXIST_SKIP, false, 0,
         0, 0, true},
        {"200 MiB into 100 MiB free, the target refused", 200 * kMiB, "101m", false, TARV_COPY_EXIST_FAIL, false, 0,
         -1, TLIB_ERR_TARGET_EXISTS, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto target = fstest::Tmpfs("/volume2", c.volumeSize);
        std::unique_ptr<tarvtest::FsDouble> fs;
        if (c.fat) {
            fs = std::make_unique<tarvtest::FsDouble>();
            fs->PresentAs("/volume2", tarvtest::kMagicVfat);
        }
        const std::string src = c.sameFile ? "/volume2/same" : "/volume1/src/big";
        if (c.sameFile) {
            Sparse("/volume2/big", c.size);
            ASSERT_EQ(link("/volume2/big", src.c_str()), 0);
        } else {
            Sparse(src, c.size);
            WriteFile("/volume2/big", old);
        }
        g_asked = 0;
        g_cancelFrom = c.cancelFrom;
        TARVCOPYOPT opt{};
        opt.existTarget = c.exist;
        opt.pfnCancel = CancelFromNth;
        opt.pfnError = Error;
        g_errors.clear();
        EXPECT_EQ(TARVCopyFileCopy(src.c_str(), "/volume2/big", &opt, -1, 0), c.result);
        if (c.result != 0) {
            EXPECT_EQ(TLIBCErrGet(), c.code);
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_EQ(g_errors[0], std::make_pair(src, static_cast<uint16_t>(c.code)));
        } else {
            EXPECT_EQ(g_errors.size(), 0u);
        }
        if (!c.targetKept)
            EXPECT_FALSE(Exists("/volume2/big"));
        else if (c.sameFile)
            EXPECT_EQ(static_cast<uint64_t>(Stat("/volume2/big").st_nlink), 2u);
        else
            EXPECT_EQ(ReadFile("/volume2/big"), old);
        EXPECT_EQ(static_cast<uint64_t>(Stat(src).st_size), c.size);
    }
}

TEST_F(CopyFile, SameFileAndLinksAtTheTarget)
{
    WriteFile("/volume1/src/a", "source bytes");
    ASSERT_EQ(link("/volume1/src/a", "/volume1/src/hard"), 0);
    ASSERT_EQ(symlink("/volume1/src/a", "/volume1/src/soft"), 0);
    TARVCOPYOPT opt{};
    opt.existTarget = TARV_COPY_EXIST_OVERWRITE;
    for (const char *target : {"/volume1/src/a", "/volume1/src/hard", "/volume1/src/soft"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(TARVCopyFileCopy("/volume1/src/a", target, &opt, -1, 0), 0);
        EXPECT_EQ(ReadFile("/volume1/src/a"), "source bytes");
    }
    // The same file stays as it is; a link to it is no same file and gives way to the copy.
    EXPECT_EQ(Stat("/volume1/src/a").st_nlink, 2u);
    EXPECT_TRUE(S_ISREG(Stat("/volume1/src/soft").st_mode));
    EXPECT_EQ(ReadFile("/volume1/src/soft"), "source bytes");

    // A link planted at the target's name never leads root's copy to another file: the
    // link gives way to the copy, and what it led to stays as it was.
    WriteFile("/etc/victim", "system file");
    WriteFile("/etc/victimdir/kept", "system folder's file");
    WriteFile("/volume1/src/b", "user bytes");
    const auto rootFolder = tarvtest::TreeSnapshot("/etc/victimdir");
    const char *planted = "/volume1/src/planted";
    for (const char *to : {"/etc/victim", "/etc/victimdir", "/etc/victimdir/none"}) {
        SCOPED_TRACE(to);
        unlink(planted);
        ASSERT_EQ(symlink(to, planted), 0);
        EXPECT_EQ(TARVCopyFileCopy("/volume1/src/b", planted, &opt, -1, 0), 0) << std::hex << TLIBCErrGet();
        EXPECT_TRUE(S_ISREG(Stat(planted).st_mode));
        EXPECT_EQ(ReadFile(planted), "user bytes");
        EXPECT_EQ(ReadFile("/etc/victim"), "system file");
        EXPECT_EQ(tarvtest::TreeSnapshot("/etc/victimdir"), rootFolder);
        EXPECT_EQ(tarvtest::Run({"/bin/sh", "-c", "ls -A /volume1/src | grep -c tarvcopy"}).out, "0\n");
    }
    unlink(planted);
    ASSERT_EQ(symlink("/etc/victim", planted), 0);
    opt.existTarget = TARV_COPY_EXIST_FAIL;
    EXPECT_EQ(TARVCopyFileCopy("/volume1/src/b", planted, &opt, -1, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_TARGET_EXISTS);
    EXPECT_EQ(ReadFile("/etc/victim"), "system file");

    // A move to another volume onto a link back to its source: the link gives way to the
    // copy, and the source goes.
    auto other = fstest::Tmpfs("/volume2", "16m");
    WriteFile("/volume1/src/m", "moved bytes");
    ASSERT_EQ(symlink("/volume1/src/m", "/volume2/m"), 0);
    opt.existTarget = TARV_COPY_EXIST_OVERWRITE;
    opt.blMove = 1;
    EXPECT_EQ(TARVCopyFileCopy("/volume1/src/m", "/volume2/m", &opt, -1, 0), 0);
    EXPECT_TRUE(S_ISREG(Stat("/volume2/m").st_mode));
    EXPECT_EQ(ReadFile("/volume2/m"), "moved bytes");
    EXPECT_FALSE(Exists("/volume1/src/m"));
}

// An inheriting copy clears the archive bit of the source it read. A share user who swaps
// the source's name for a link to a file of root's once its bytes are read (at the progress
// callback) leads root to nothing of root's; a source moved by rename is gone, which is
// logged as before.
std::function<void()> g_afterBytes;
int SwapAfterBytes(int64_t, int64_t)
{
    if (g_afterBytes) {
        std::function<void()> swap;
        swap.swap(g_afterBytes);
        swap();
    }
    return 0;
}

TEST_F(CopyFile, ArchiveBitIsClearedOnlyOnTheSourceRead)
{
    auto roots = fstest::Tmpfs("/etc/roots", "1m");
    const std::string victim = "/etc/roots/victim", share = "/volume1/share", src = share + "/a";
    const uid_t user = tarvtest::kOtherUid;
    const struct {
        const char *what;
        int move;
        bool swap;
        std::vector<std::string> cleared;  // the files whose archive bit is cleared
        bool logged;
    } cases[] = {
        {"a copy", 0, false, {src}, false},
        {"a copy whose source becomes a link to root's file", 0, true, {src + " (deleted)"}, false},
        {"a move by rename", 1, false, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(share);
        WriteFile(victim, "root's own secret\n", 0600);
        MakeDirs(share, 0755);
        ASSERT_EQ(chown(share.c_str(), user, tarvtest::kUsersGid), 0);
        WriteFile(src, "the user's a", 0644, user, tarvtest::kUsersGid);
        bool swapped = false;
        if (c.swap) {
            g_afterBytes = [&] {
                swapped = tarvtest::AsUser(
                    user, [&] { return unlink(src.c_str()) == 0 && symlink(victim.c_str(), src.c_str()) == 0; });
            };
        }
        Recorder rec;
        tarvtest::SyslogClear();
        TARVCOPYOPT opt{};
        opt.blMove = c.move;
        opt.blClearArchive = 1;
        opt.pfnProgress = SwapAfterBytes;
        EXPECT_EQ(TARVCopyFileCopyAndInherit(src.c_str(), (share + "/copy").c_str(), &opt), 0);
        g_afterBytes = nullptr;
        EXPECT_EQ(swapped, c.swap);
        std::vector<std::string> cleared;
        for (const std::string &call : rec.Calls()) {
            const size_t at = call.rfind(" 0x201 ");
            if (at != std::string::npos)
                cleared.push_back(call.substr(0, at));
        }
        EXPECT_EQ(cleared, c.cleared);
        EXPECT_EQ(tarvtest::SyslogContains("open() failed!! szFile=[" + src + "]"), c.logged);
        EXPECT_EQ(ReadFile(victim), "root's own secret\n");
        EXPECT_EQ(ReadFile(share + "/copy"), "the user's a");
    }
}

TEST_F(CopyFile, ExistingTargetWithoutARenameCallback)
{
    WriteFile("/volume1/src/a.txt", "new");
    MakeDirs("/volume1/dst");
    WriteFile("/volume1/dst/a.txt", "old");
    TARVCOPYOPT opt{};
    opt.existTarget = TARV_COPY_EXIST_FAIL;
    EXPECT_EQ(TARVCopyFileCopy("/volume1/src/a.txt", "/volume1/dst/a.txt", &opt, -1, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_TARGET_EXISTS);

    for (const int move : {0, 1}) {
        SCOPED_TRACE(move);
        opt = TARVCOPYOPT{};
        opt.blMove = move;
        EXPECT_EQ(TARVCopyFileCopy("/volume1/src/a.txt", "/volume1/dst/a.txt", &opt, -1, 0), 0);
        EXPECT_EQ(ReadFile("/volume1/src/a.txt"), "new");
        EXPECT_EQ(ReadFile("/volume1/dst/a.txt"), "old");
    }
    EXPECT_EQ(TARVCopyFileCopy("/volume1/src/a.txt", "/volume1/dst/a.txt", nullptr, -1, 0), 0);
    EXPECT_EQ(ReadFile("/volume1/dst/a.txt"), "old");

    opt = TARVCOPYOPT{};
    opt.pfnRename = CopyFileUniqueNameGet;
    EXPECT_EQ(TARVCopyFileCopy("/volume1/src/a.txt", "/volume1/dst/a.txt", &opt, -1, 0), 0);
    EXPECT_EQ(ReadFile("/volume1/dst/a (1).txt"), "new");
    EXPECT_EQ(ReadFile("/volume1/dst/a.txt"), "old");
}

TEST_F(CopyFile, UniqueNames)
{
    MakeDirs("/volume1/a.b");
    WriteFile("/volume1/taken (1).txt", "");
    const struct {
        const char *path;
        const char *out;
    } cases[] = {
        {"/volume1/.profile", "/volume1/.profile (1)"},
        {"/volume1/x.tar.gz", "/volume1/x.tar (1).gz"},
        {"/volume1/a.b/file", "/volume1/a.b/file (1)"},
        {"/volume1/taken.txt", "/volume1/taken (2).txt"},
        {"plain", "plain (1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        char out[4096];
        EXPECT_EQ(CopyFileUniqueNameGet(c.path, out, sizeof out), 0);
        EXPECT_STREQ(out, c.out);
    }
    for (int n = 1; n <= 98; ++n)
        WriteFile("/volume1/full (" + std::to_string(n) + ").txt", "");
    char out[4096];
    EXPECT_EQ(CopyFileUniqueNameGet("/volume1/full.txt", out, sizeof out), -1);
    char small[16];
    EXPECT_EQ(CopyFileUniqueNameGet("/volume1/x.txt", small, sizeof small), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(CopyFile, Moves)
{
    // One file system: a rename, one progress report, the default owner.
    WriteFile("/volume1/src/m", std::string(5000, 'm'));
    MakeDirs("/volume1/dst");
    const ino_t inode = Stat("/volume1/src/m").st_ino;
    TARVCOPYOPT opt{};
    opt.blMove = 1;
    opt.pfnProgress = Progress;
    EXPECT_EQ(TARVCopyFileCopy("/volume1/src/m", "/volume1/dst/m", &opt, -1, 0), 0);
    EXPECT_FALSE(Exists("/volume1/src/m"));
    const struct stat moved = Stat("/volume1/dst/m");
    EXPECT_EQ(moved.st_ino, inode);
    EXPECT_EQ(moved.st_uid, 1024u);
    EXPECT_EQ(moved.st_gid, 100u);
    EXPECT_EQ(g_progress, (std::vector<std::pair<int64_t, int64_t>>{{5000, 0}}));

    // Across two volumes: copied with its times, then the source goes.
    auto other = fstest::Tmpfs("/volume2", "64m");
    WriteFile("/volume1/src/x", "across");
    const struct timespec times[2] = {{1300000000, 0}, {1200000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/volume1/src/x", times, 0), 0);
    g_progress.clear();
    EXPECT_EQ(TARVCopyFileCopy("/volume1/src/x", "/volume2/x", &opt, -1, 0), 0);
    EXPECT_EQ(Stat("/volume2/x").st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(Stat("/volume2/x").st_atim.tv_sec, 1300000000);
    EXPECT_EQ(ReadFile("/volume2/x"), "across");
    EXPECT_FALSE(Exists("/volume1/src/x"));
    EXPECT_EQ(g_progress, (std::vector<std::pair<int64_t, int64_t>>{{6, 6}}));

    // Cancelled in the byte loop: the source stays, the partial target goes.
    Sparse("/volume1/src/big", 20 * kMiB);
    opt.pfnCancel = CancelFromNth;
    g_cancelFrom = 2;
    EXPECT_EQ(TARVCopyFileCopy("/volume1/src/big", "/volume2/big", &opt, -1, 0), 0);
    EXPECT_FALSE(Exists("/volume2/big"));
    EXPECT_EQ(static_cast<uint64_t>(Stat("/volume1/src/big").st_size), 20 * kMiB);
}

TEST_F(CopyFile, FifosAndDevicesFailAtOnce)
{
    ASSERT_EQ(mkfifo("/volume1/src/fifo", 0644), 0);
    ASSERT_EQ(mkfifo("/volume1/src/fifo-target", 0644), 0);
    WriteFile("/volume1/src/plain", "plain");
    TARVCOPYOPT opt{};
    opt.existTarget = TARV_COPY_EXIST_OVERWRITE;
    const struct {
        const char *src, *dst;
    } cases[] = {
        {"/volume1/src/fifo", "/volume1/src/out1"},
        {"/dev/zero", "/volume1/src/out2"},
        {"/volume1/src/plain", "/volume1/src/fifo-target"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.src);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(TARVCopyFileCopy(c.src, c.dst, &opt, -1, 0), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    EXPECT_FALSE(Exists("/volume1/src/out1"));
    EXPECT_FALSE(Exists("/volume1/src/out2"));
}

TEST_F(CopyFile, OwnerAttributesAndAcl)
{
    // The stand-in keeps the calls of the tests before this one in the process: only the
    // calls from here on are this test's.
    const size_t earlier = acl_.CommandLines().size();
    Recorder layer;
    WriteFile("/volume1/src/f", "data", 0640, 1234, 567);
    MakeDirs("/volume1/dst");
    auto fatVolume = fstest::Tmpfs("/volume2", "8m");
    const struct {
        const char *what;
        const char *dst;
        bool keepOwner;
        uid_t uid;
        gid_t gid;
    } cases[] = {
        {"defaults", "/volume1/dst/defaults", false, 1024, 100},
        {"keep owner", "/volume1/dst/kept", true, 1234, 567},
        {"FAT target", "/volume2/fat", false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TARVCOPYOPT opt{};
        opt.blKeepOwner = c.keepOwner;
        const int dstFs = std::string(c.dst).rfind("/volume2", 0) == 0 ? FS_TYPE_VFAT : -1;
        EXPECT_EQ(TARVCopyFileCopy("/volume1/src/f", c.dst, &opt, dstFs, 0), 0);
        const struct stat st = Stat(c.dst);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
    }
    EXPECT_EQ(Stat("/volume1/dst/defaults").st_mode & 07777, 0640u);

    // The attribute word reaches the target's descriptor; this kernel's EINVAL is no failure.
    layer.Calls();
    g_attrWord = TARVST_ATTR_ARCHIVE | TARVST_ATTR_SYSTEM;
    TARVCOPYOPT opt{};
    opt.blCopyAcl = 1;
    EXPECT_EQ(TARVCopyFileCopy("/volume1/src/f", "/volume1/dst/attrs", &opt, -1, 0), 0);
    const std::vector<std::string> calls = layer.Calls();
    const std::vector<std::string> want = {"/volume1/dst/attrs 0x202 1", "/volume1/dst/attrs 0x203 0",
                                           "/volume1/dst/attrs 0x204 1"};
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3), want);
    // (The first copy into "/volume1/dst" made its "@eaDir".)
    const std::vector<std::string> lines = acl_.CommandLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(std::min(earlier, lines.size())), lines.end()),
              (std::vector<std::string>{"-set-eadir-acl /volume1/dst/@eaDir",
                                        "-copy /volume1/src/f /volume1/dst/attrs"}));

    // The inheriting copy: the ACL inheritance on the target, the source's archive bit cleared.
    layer.Calls();
    opt = TARVCOPYOPT{};
    opt.blEnforceInherit = 1;
    opt.blClearArchive = 1;
    EXPECT_EQ(TARVCopyFileCopyAndInherit("/volume1/src/f", "/volume1/dst/inherit", &opt), 0);
    EXPECT_EQ(acl_.CommandLines().back(), "-enforce-inherit /volume1/dst/inherit");
    const std::vector<std::string> after = layer.Calls();
    EXPECT_NE(std::find(after.begin(), after.end(), "/volume1/src/f 0x201 0"), after.end());
    EXPECT_EQ(ReadFile("/volume1/dst/inherit"), "data");
}

TEST_F(CopyFile, StreamsGoAlongBetweenStreamVolumes)
{
    fstest::Volume ext4("ext4", "/volume2");
    WriteFile("/volume1/src/f", "data");
    WriteFile("/volume1/src/@eaDir/f@TarvEAStream", "the attribute stream");
    for (const int move : {0, 1}) {
        SCOPED_TRACE(move);
        TARVCOPYOPT opt{};
        opt.blMove = move;
        opt.existTarget = TARV_COPY_EXIST_OVERWRITE;
        EXPECT_EQ(TARVCopyFileCopy("/volume1/src/f", "/volume2/f", &opt, -1, 0), 0);
        EXPECT_EQ(ReadFile("/volume2/@eaDir/f@TarvEAStream"), "the attribute stream");
        EXPECT_EQ(Exists("/volume1/src/@eaDir/f@TarvEAStream"), move == 0);
        EXPECT_EQ(Exists("/volume1/src/f"), move == 0);
    }
}

// A share user links a file of root's on the share's volume (outside every share) into the
// share at the name a copy writes or moves: root's file keeps its bytes, owner and mode, and
// the target becomes a file of its own. Root makes the link itself: that is the state a user
// leaves where fs.protected_hardlinks is 0, and the setting is the host's own, which a test
// must not change.
TEST_F(CopyFile, HardLinksOfOtherFilesAreNeverWrittenOrChowned)
{
    constexpr char kSecret[] = "/volume1/@system/secret";
    MakeDirs("/volume1/@system", 0755);
    MakeDirs("/volume1/share", 0777);
    WriteFile("/volume1/src/new", "the copied bytes");
    const struct {
        const char *what;
        const char *linkAt;  // where the user links root's file
        const char *src, *dst;
        bool move;
    } cases[] = {
        {"an overwriting copy onto the link", "/volume1/share/t", "/volume1/src/new", "/volume1/share/t", false},
        {"a move of the link by rename", "/volume1/share/m", "/volume1/share/m", "/volume1/share/moved", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(kSecret, "root's secret", 0600);
        unlink(c.linkAt);
        unlink(c.dst);
        ASSERT_EQ(link(kSecret, c.linkAt), 0) << strerror(errno);
        TARVCOPYOPT opt{};
        opt.existTarget = TARV_COPY_EXIST_OVERWRITE;
        opt.blMove = c.move;
        EXPECT_EQ(TARVCopyFileCopy(c.src, c.dst, &opt, -1, 0), 0);
        const struct stat secret = Stat(kSecret);
        EXPECT_EQ(ReadFile(kSecret), "root's secret");
        EXPECT_EQ(secret.st_uid, 0u);
        EXPECT_EQ(secret.st_gid, 0u);
        EXPECT_EQ(secret.st_mode & 07777, 0600u);
        if (!c.move) {
            EXPECT_EQ(ReadFile(c.dst), "the copied bytes");
            EXPECT_NE(Stat(c.dst).st_ino, secret.st_ino);
            EXPECT_EQ(Stat(c.dst).st_uid, 1024u);
        }
        // No new file is left beside the target.
        EXPECT_EQ(tarvtest::Run({"/bin/sh", "-c", "ls -A /volume1/share | grep -c tarvcopy"}).out, "0\n");
    }
}

}  // namespace
