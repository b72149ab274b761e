/*
 * Checks the calls that read file status, with an optional creation time and an optional caseless
 * path lookup, and the call that sets file times. The library reaches the system through a table
 * of platform functions. Some tests leave the stock table in place and use real files and mounts;
 * others install fakes through TARVPlatformSet, steer them through globals and read the recorded
 * calls back. A PlatformGuard ends the use of the fakes. Failures show in the return value, errno,
 * the error record and the system log, so the failure tables reset what they read before a case.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/file_stat.h"
#include "tarv/platform.h"
#include "tarv_test.h"

namespace {

timespec Ts(time_t sec, long nsec = 0)
{
    timespec t{};
    t.tv_sec = sec;
    t.tv_nsec = nsec;
    return t;
}

bool Same(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string Show(const timespec &t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); }

timespec Now()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// Seconds decide first and nanoseconds break a tie; equal times count as not after.
bool NotAfter(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec <= b.tv_nsec;
}

class PlatformGuard {
public:
    // Runs on each way out of a test, a failed ASSERT included, so that a fake platform does not
    // carry over into later tests.
    ~PlatformGuard() { TARVPlatformSet(nullptr); }
};

// ---------------------------------------------------------------------------------------
// The stock kernel's creation time, on real file systems.

class RealCreateTime : public ::testing::TestWithParam<const char *> {};

TEST_P(RealCreateTime, ComesFromTheFileSystemNotFromTheOtherTimes)
{
    const std::string fs = GetParam();
    const std::string mnt = "/mnt/crtime";
    tarvtest::MakeDirs(mnt);
    std::unique_ptr<tarvtest::LoopDevice> loop;
    if (fs == "tmpfs") {
        ASSERT_EQ(mount("tmpfs", mnt.c_str(), "tmpfs", 0, "mode=755"), 0) << strerror(errno);
    } else {
        loop = std::make_unique<tarvtest::LoopDevice>(16 << 20);
        loop->Format(fs);
        ASSERT_EQ(mount(loop->path().c_str(), mnt.c_str(), fs.c_str(), 0, nullptr), 0) << strerror(errno);
    }
    // Declared after the loop device and so destroyed before it: the mount has to go before the
    // device under it. MNT_DETACH lets the unmount succeed even if a descriptor is still open.
    struct Unmount {
        std::string m;
        ~Unmount() { umount2(m.c_str(), MNT_DETACH); }
    } unmount{mnt};

    const std::string file = mnt + "/born";
    timespec before = Now();
    tarvtest::WriteFile(file, "x");
    timespec after = Now();
    // Times from long ago: a fallback would now answer 1000.
    timespec old[2] = {Ts(1000), Ts(2000)};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);

    TARVSTAT st{};
    ASSERT_EQ(TLIBCFileStat(file.c_str(), TARVST_STAT_BASIC | TARVST_STAT_CRTIME, &st), 0);
    // File system clocks tick coarsely: allow for the tick the file was made in.
    EXPECT_GE(st.crtime.tv_sec, before.tv_sec - 1) << Show(st.crtime);
    // No slack is needed on this side, because a coarse clock lags behind the exact one and does
    // not run ahead of it.
    EXPECT_TRUE(NotAfter(st.crtime, after)) << Show(st.crtime);
    EXPECT_TRUE(Same(st.st.st_atim, Ts(1000)));
    EXPECT_TRUE(Same(st.st.st_mtim, Ts(2000)));
    EXPECT_EQ(st.st.st_size, 1);
    EXPECT_TRUE(S_ISREG(st.st.st_mode));
    EXPECT_EQ(st.attr, 0u);

    const timespec born = st.crtime;
    TARVSTAT byFd{};
    int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Asks by descriptor and for the creation time alone; the answer must equal the one by path,
    // as must that of the create-time query below.
    EXPECT_EQ(TLIBCFileFStat(fd, TARVST_STAT_CRTIME, &byFd), 0);
    close(fd);
    EXPECT_TRUE(Same(byFd.crtime, born)) << Show(byFd.crtime);

    timespec got{};
    EXPECT_EQ(TLIBCFileCreateTimeGet(file.c_str(), nullptr, 0, &got), 0);
    EXPECT_TRUE(Same(got, born)) << Show(got);
}

INSTANTIATE_TEST_SUITE_P(FileStat, RealCreateTime, ::testing::Values("ext4", "tmpfs"));

// ---------------------------------------------------------------------------------------
// The completion rule, driven through a platform whose file system keeps no creation time.

struct FakeFile {
    // The order matters: the tables fill these by position, creation time first, then access,
    // modification and change time.
    timespec crtime, atime, mtime, ctime;
};
FakeFile g_file;
// The flags of the fake stat calls in order, which show how often the library asked and for what.
// The list grows until a test clears it.
std::vector<int> g_calls;

// Writes just the parts the flags ask for and leaves the rest of the record alone. A request for
// the creation time alone therefore brings no other times to fall back on, and the library has to
// ask again.
void Fill(int flags, TARVSTAT *st)
{
    g_calls.push_back(flags);
    if (flags & TARVST_STAT_BASIC) {
        st->st.st_atim = g_file.atime;
        st->st.st_mtim = g_file.mtime;
        st->st.st_ctim = g_file.ctime;
        st->st.st_mode = S_IFREG | 0644;
    }
    if (flags & TARVST_STAT_CRTIME)
        st->crtime = g_file.crtime;
}
// The comma runs Fill first and then yields 0 for success. The path is ignored, so the tests can
// pass one that does not exist.
int FakeStat(const char *, int flags, TARVSTAT *st) { return Fill(flags, st), 0; }
int FakeFStat(int, int flags, TARVSTAT *st) { return Fill(flags, st), 0; }

struct FallbackCase {
    FakeFile file;
    timespec expected;
    const char *what;
};

// A creation time of 0 or -1 seconds counts as absent and is replaced by the earliest of the
// others; an access time of 0 or -1 is left out of that choice. With access -1, modification 80
// and change 70 the answer is 70. With all three at 90 seconds and 9, 5 and 7 nanoseconds it is
// the modification time.
TEST(FileStat, MissingCreationTimeIsTheEarliestKnownTime)
{
    PlatformGuard guard;
    TARV_PLATFORM fake{};
    fake.fileStat = FakeStat;
    fake.fileLStat = FakeStat;
    fake.fileFStat = FakeFStat;
    TARVPlatformSet(&fake);

    const FallbackCase cases[] = {
        {{Ts(0), Ts(100), Ts(50), Ts(70)}, Ts(50), "creation 0: earliest of the three"},
        {{Ts(-1), Ts(100), Ts(50), Ts(70)}, Ts(50), "creation -1 counts as absent too"},
        {{Ts(0), Ts(0), Ts(50), Ts(70)}, Ts(50), "absent access time: earlier of modification and change"},
        {{Ts(0), Ts(-1), Ts(80), Ts(70)}, Ts(70), "access -1 is absent as well"},
        {{Ts(0), Ts(40), Ts(50), Ts(70)}, Ts(40), "an access time that is there counts"},
        {{Ts(0), Ts(90, 9), Ts(90, 5), Ts(90, 7)}, Ts(90, 5), "same seconds: nanoseconds decide"},
        {{Ts(30, 1), Ts(100), Ts(50), Ts(70)}, Ts(30, 1), "a creation time that is there is kept"},
    };
    using StatFn = int (*)(const char *, int, TARVSTAT *);
    // The fake ignores the path and the caseless flag, so the four forms must give the same
    // answer.
    const StatFn byPath[] = {TLIBCFileStat, TLIBCFileLStat, TLIBCFileStatCaseless, TLIBCFileLStatCaseless};

    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_file = c.file;
        for (StatFn fn : byPath) {
            // With TARVST_STAT_BASIC the other times arrive in the same call; without it the
            // library has to fetch them, and the result must not differ.
            for (int flags : {TARVST_STAT_BASIC | TARVST_STAT_CRTIME, TARVST_STAT_CRTIME}) {
                TARVSTAT st{};
                ASSERT_EQ(fn("/any", flags, &st), 0);
                EXPECT_TRUE(Same(st.crtime, c.expected)) << Show(st.crtime) << " flags " << flags;
            }
        }
        TARVSTAT st{};
        ASSERT_EQ(TLIBCFileFStat(0, TARVST_STAT_CRTIME, &st), 0);
        EXPECT_TRUE(Same(st.crtime, c.expected)) << Show(st.crtime);

        timespec got{};
        ASSERT_EQ(TLIBCFileCreateTimeGet("/any", nullptr, 0, &got), 0);
        EXPECT_TRUE(Same(got, c.expected)) << Show(got);
    }
}

TEST(FileStat, CompletionReadsTheOtherTimesOnlyWhenItMustAndFromTheRightPlace)
{
    PlatformGuard guard;
    TARV_PLATFORM fake{};
    fake.fileStat = FakeStat;
    fake.fileLStat = FakeStat;
    fake.fileFStat = FakeFStat;
    TARVPlatformSet(&fake);
    // The creation time is absent, so a request for it has to be completed from the other times,
    // of which 50 is the earliest.
    g_file = {Ts(0), Ts(100), Ts(50), Ts(70)};

    struct Case {
        int (*fn)(const char *, int, TARVSTAT *);
        int flags;
        std::vector<int> calls;
    };
    const int B = TARVST_STAT_BASIC, C = TARVST_STAT_CRTIME, A = TARVST_STAT_ATTR, I = TARVST_IS_CASELESS;
    const Case cases[] = {
        {TLIBCFileStat, B | C, {B | C}},
        {TLIBCFileStat, C | A, {C | A, B}},
        {TLIBCFileStatCaseless, C, {C | I, B | I}},
        {TLIBCFileLStatCaseless, B | C, {B | C | I}},
        {TLIBCFileStat, B, {B}},
    };
    for (const auto &c : cases) {
        g_calls.clear();
        TARVSTAT st{};
        ASSERT_EQ(c.fn("/any", c.flags, &st), 0);
        EXPECT_EQ(g_calls, c.calls) << "flags " << c.flags;
    }

    // Given a known record, the creation-time query reads only the creation time and
    // falls back on the known record's times.
    TARVSTAT known{};
    // The earliest time here is 20, against 50 in the fake file, so the result shows which record
    // the fallback used.
    known.st.st_atim = Ts(20);
    known.st.st_mtim = Ts(30);
    known.st.st_ctim = Ts(25);
    g_calls.clear();
    timespec got{};
    ASSERT_EQ(TLIBCFileCreateTimeGet("/any", &known, 1, &got), 0);
    EXPECT_EQ(g_calls, std::vector<int>{C | I});
    EXPECT_TRUE(Same(got, Ts(20))) << Show(got);
    g_calls.clear();
    // Without a known record, creation and basic times come in a single call, and the fallback
    // takes 50 from it.
    ASSERT_EQ(TLIBCFileCreateTimeGet("/any", nullptr, 0, &got), 0);
    EXPECT_EQ(g_calls, std::vector<int>{C | B});
    EXPECT_TRUE(Same(got, Ts(50))) << Show(got);
}

int FailingStat(const char *, int, TARVSTAT *)
{
    errno = EIO;
    return -1;
}

TEST(FileStat, RefusesBadArgumentsAndReportsFailedCalls)
{
    tarvtest::WriteFile("/tmp/there", "x");
    TARVSTAT st{};
    timespec ts{};
    // An err of 0 leaves errno unchecked, and a null log means that the system log must stay
    // empty: refused arguments are logged, while failed system calls show in errno and the error
    // record.
    struct Case {
        const char *what;
        std::function<int()> call;
        int code;
        const char *log;
        int err;
    };
    // The caseless flag is refused with 0x0D00 by the path forms but with 0xD900 by the descriptor
    // form, so the rows cannot share one code.
    const Case cases[] = {
        {"stat NULL path", [&] { return TLIBCFileStat(nullptr, 1, &st); }, 0x0D00,
         "Invaild Argument (((void *)0) != szFilePath)=[0]", 0},
        {"stat NULL record", [&] { return TLIBCFileStat("/tmp/there", 1, nullptr); }, 0x0D00,
         "Invaild Argument (((void *)0) != pSt)=[0]", 0},
        {"stat caseless flag", [&] { return TLIBCFileStat("/tmp/there", 1 | TARVST_IS_CASELESS, &st); }, 0x0D00,
         "Invaild Argument (!(flags & TARVST_IS_CASELESS))=[0]", 0},
        {"lstat caseless flag", [&] { return TLIBCFileLStat("/tmp/there", TARVST_IS_CASELESS, &st); }, 0x0D00,
         "Invaild Argument (!(flags & TARVST_IS_CASELESS))=[0]", 0},
        {"fstat caseless flag", [&] { return TLIBCFileFStat(0, 1 | TARVST_IS_CASELESS, &st); }, 0xD900,
         "Invaild Argument (!(flags & TARVST_IS_CASELESS))=[0]", 0},
        {"fstat NULL record", [&] { return TLIBCFileFStat(0, 1, nullptr); }, 0x0D00,
         "Invaild Argument (((void *)0) != pSt)=[0]", 0},
        {"caseless NULL path", [&] { return TLIBCFileLStatCaseless(nullptr, 1, &st); }, 0x0D00,
         "Invaild Argument (((void *)0) != szFilePath)=[0]", 0},
        {"create time NULL out", [&] { return TLIBCFileCreateTimeGet("/tmp/there", nullptr, 0, nullptr); },
         0x0D00, "Invaild Argument (NULL != pTimeSpec)=[0]", 0},
        {"missing file", [&] { return TLIBCFileStat("/tmp/none", 1, &st); }, 0x0A00, nullptr, ENOENT},
        {"not a directory", [&] { return TLIBCFileLStat("/tmp/there/x", 9, &st); }, 0x0A00, nullptr, ENOTDIR},
        {"bad descriptor", [&] { return TLIBCFileFStat(-1, 1, &st); }, 0x0A00, nullptr, EBADF},
        {"create time of a missing file", [&] { return TLIBCFileCreateTimeGet("/tmp/none", nullptr, 0, &ts); },
         0x0A00, nullptr, ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::SyslogClear();
        TLIBCErrSetCode(0);
        errno = 0;
        EXPECT_EQ(c.call(), -1);
        if (c.err != 0) {
            EXPECT_EQ(errno, c.err);
        }
        EXPECT_EQ(TLIBCErrGet(), c.code);
        // The recorded name is that of the library source that set the error, so moving that code
        // to another file changes it.
        EXPECT_STREQ(TLIBCErrGetFile(), "file_stat.cpp");
        if (c.log != nullptr)
            EXPECT_TRUE(tarvtest::SyslogContains(c.log)) << c.log;
        else
            EXPECT_TRUE(tarvtest::SyslogMessages().empty());
    }

    // Installed after the table, whose failed calls need the stock platform and real files.
    PlatformGuard guard;
    TARV_PLATFORM fake{};
    fake.fileStat = FailingStat;
    TARVPlatformSet(&fake);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileStat("/tmp/there", 9, &st), -1);
    EXPECT_EQ(TLIBCErrGet(), 0x0A00);
    // errno must survive whatever the library does between the failed call and its return.
    EXPECT_EQ(errno, EIO);
}

// ---------------------------------------------------------------------------------------
// The caseless lookup of the stock platform layer.

ino_t Inode(const std::string &path, bool follow = true)
{
    struct stat st {};
    EXPECT_EQ(follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

TEST(FileStat, CaselessLookupFindsTheFileWhateverTheCase)
{
    tarvtest::WriteFile("/tmp/Share/Docs/File.TXT", "12345");
    tarvtest::WriteFile("/tmp/Share/Docs/Ärger.txt", "1");
    tarvtest::WriteFile("/tmp/Share/Docs/same", "exact");
    // Two names that differ by case alone: the table asks for each and expects the exact match to
    // win over the other.
    tarvtest::WriteFile("/tmp/Share/Docs/SAME", "other");
    ASSERT_EQ(symlink("File.TXT", "/tmp/Share/Docs/Link"), 0);
    // A name that is not UTF-8 in the same directory is passed over.
    tarvtest::WriteFile("/tmp/Share/Docs/\xff\xfe", "");

    TARVSTAT st{};
    // The plain form still respects case, which shows that the files below are found by the
    // caseless lookup and not by the file system.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileStat("/tmp/share/docs/file.txt", 1, &st), -1);
    EXPECT_EQ(TLIBCErrGet(), 0x0A00);

    // Planted so that a lookup that sets or clears the record on its way would be noticed below.
    TLIBCErrSet(0x2000, "before.cpp", 7);
    struct Case {
        const char *asked;
        const char *real;
    };
    // The fourth row mixes a doubled slash, . and .. steps and a letter outside ASCII: docs is
    // left and entered again, and ä has to match Ä.
    const Case cases[] = {
        {"/tmp/share/docs/file.txt", "/tmp/Share/Docs/File.TXT"},
        {"/TMP/SHARE/DOCS/FILE.TXT", "/tmp/Share/Docs/File.TXT"},
        {"/tmp/Share/Docs/File.TXT", "/tmp/Share/Docs/File.TXT"},
        {"/tmp//share/./docs/../Docs/ärger.TXT", "/tmp/Share/Docs/Ärger.txt"},
        {"/tmp/share/docs/same", "/tmp/Share/Docs/same"},
        {"/tmp/share/docs/SAME", "/tmp/Share/Docs/SAME"},
        {"/tmp/share/docs/", "/tmp/Share/Docs"},
    };
    for (const auto &c : cases) {
        TARVSTAT s{};
        ASSERT_EQ(TLIBCFileStatCaseless(c.asked, TARVST_STAT_BASIC, &s), 0) << c.asked;
        EXPECT_EQ(s.st.st_ino, Inode(c.real)) << c.asked;
    }
    // Relative paths are looked up from the current directory.
    ASSERT_EQ(chdir("/tmp/Share"), 0);
    TARVSTAT rel{};
    ASSERT_EQ(TLIBCFileStatCaseless("DOCS/file.txt", 1, &rel), 0);
    EXPECT_EQ(rel.st.st_size, 5);
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(chdir("/"), 0);
    // A successful lookup leaves the caller's error record alone.
    EXPECT_EQ(TLIBCErrGet(), 0x2000);
    EXPECT_STREQ(TLIBCErrGetFile(), "before.cpp");
    EXPECT_EQ(TLIBCErrGetLine(), 7);

    // The link itself, or what it leads to.
    TARVSTAT link{}, target{};
    ASSERT_EQ(TLIBCFileLStatCaseless("/tmp/share/docs/LINK", 1, &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st.st_mode));
    EXPECT_EQ(link.st.st_ino, Inode("/tmp/Share/Docs/Link", false));
    ASSERT_EQ(TLIBCFileStatCaseless("/tmp/share/docs/LINK", 1, &target), 0);
    EXPECT_EQ(target.st.st_ino, Inode("/tmp/Share/Docs/File.TXT"));

    timespec got{};
    EXPECT_EQ(TLIBCFileCreateTimeGet("/tmp/share/docs/FILE.txt", nullptr, 1, &got), 0);
    EXPECT_NE(got.tv_sec, 0);

    // Three ways to fail: the last name is absent, a directory on the way is absent, and a plain
    // file is used as a directory.
    for (const char *missing : {"/tmp/share/docs/nofile", "/tmp/nodir/file.txt", "/tmp/share/docs/file.txt/x"}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileStatCaseless(missing, 1, &st), -1) << missing;
        EXPECT_EQ(TLIBCErrGet(), 0x0A00) << missing;
    }
}

// ---------------------------------------------------------------------------------------
// File times.

struct TimesOf {
    timespec atime, mtime;
};
TimesOf Times(const std::string &path, bool follow = true)
{
    struct stat st {};
    EXPECT_EQ(follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st), 0) << path;
    return {st.st_atim, st.st_mtim};
}

TEST(FileStat, UTimeSetsTimesOfTheLinkOrOfItsTarget)
{
    const std::string target = "/tmp/utime/target", link = "/tmp/utime/link";
    tarvtest::WriteFile(target, "x");
    ASSERT_EQ(symlink("target", link.c_str()), 0);
    timespec old[2] = {Ts(500), Ts(600)};
    ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), old, 0), 0);
    // Link and target both start at 500 and 600, so a time set on the wrong one of them shows.
    ASSERT_EQ(utimensat(AT_FDCWD, link.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);

    // The fields are access, modification and creation time. The 3333 has no part here, since
    // TLIB_UTIME_CRTIME is not among the flags.
    TLIBFILETIMES t{Ts(1111, 11), Ts(2222, 22), Ts(3333)};
    ASSERT_EQ(TLIBCFileUTime(link.c_str(), TLIB_UTIME_TIMES | TLIB_UTIME_NOFOLLOW, &t), 0);
    EXPECT_TRUE(Same(Times(link, false).atime, Ts(1111, 11)));
    EXPECT_TRUE(Same(Times(link, false).mtime, Ts(2222, 22)));
    EXPECT_TRUE(Same(Times(target).mtime, Ts(600)));

    TLIBFILETIMES t2{Ts(4444), Ts(5555), Ts(0)};
    ASSERT_EQ(TLIBCFileUTime(link.c_str(), TLIB_UTIME_TIMES, &t2), 0);
    EXPECT_TRUE(Same(Times(target).atime, Ts(4444)));
    EXPECT_TRUE(Same(Times(target).mtime, Ts(5555)));
    EXPECT_TRUE(Same(Times(link, false).mtime, Ts(2222, 22)));

    // No times: now.
    timespec before = Now();
    // Cut to the whole second, because the coarse clock that stamps files can lag behind the exact
    // time just read.
    before.tv_nsec = 0;
    ASSERT_EQ(TLIBCFileUTime(target.c_str(), TLIB_UTIME_TIMES, nullptr), 0);
    EXPECT_TRUE(NotAfter(before, Times(target).atime));
    EXPECT_TRUE(NotAfter(before, Times(target).mtime));
    EXPECT_TRUE(NotAfter(Times(target).mtime, Now()));

    // Nothing asked: nothing done.
    ASSERT_EQ(TLIBCFileUTime("/tmp/utime/none", 0, nullptr), 0);
}

// The stock platform answers that the function is not implemented, which becomes 0xD900. The steps
// are not undone together: when the creation time fails, access and modification times set before
// it stay.
TEST(FileStat, UTimeOnTheStockKernelCannotSetTheCreationTime)
{
    const std::string file = "/tmp/utime/file";
    tarvtest::WriteFile(file, "x");
    TLIBFILETIMES t{Ts(700), Ts(800), Ts(100)};

    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileUTime(file.c_str(), TLIB_UTIME_CRTIME | TLIB_UTIME_LOG, &t), -1);
    EXPECT_EQ(TLIBCErrGet(), 0xD900);
    EXPECT_TRUE(tarvtest::SyslogContains("failed to TARVUtime [/tmp/utime/file], err: Function not implemented"));

    // The access and modification times are still set by the first step.
    EXPECT_EQ(TLIBCFileUTime(file.c_str(), TLIB_UTIME_TIMES | TLIB_UTIME_CRTIME, &t), -1);
    EXPECT_EQ(TLIBCErrGet(), 0xD900);
    EXPECT_TRUE(Same(Times(file).mtime, Ts(800)));
}

std::vector<std::string> g_timeCalls;
// The errno each fake fails with; 0 makes it succeed. Each case sets both before its call.
int g_utimensErrno = 0, g_crtimeErrno = 0;
timespec g_crtimeGiven;

int FakeUtimensat(int, const char *path, const struct timespec *, int)
{
    g_timeCalls.push_back(std::string("utimensat ") + path);
    errno = g_utimensErrno;
    return g_utimensErrno != 0 ? -1 : 0;
}
// Keeps the time it was given, so the test can check that the creation field was passed on and not
// one of the other two.
int FakeCrtimeSet(const char *path, const struct timespec *crtime)
{
    g_timeCalls.push_back(std::string("crtime ") + path);
    g_crtimeGiven = *crtime;
    errno = g_crtimeErrno;
    return g_crtimeErrno != 0 ? -1 : 0;
}

// The code follows errno: EPERM and EACCES give 0xD900, ENOENT and EROFS give 0x8100. A failed
// first step keeps the second from running, hence the shorter call list, and a failure is logged
// when TLIB_UTIME_LOG is set.
TEST(FileStat, UTimeFailuresAndTheirCodes)
{
    PlatformGuard guard;
    TARV_PLATFORM fake{};
    fake.fileUtimensat = FakeUtimensat;
    fake.fileCrtimeSet = FakeCrtimeSet;
    TARVPlatformSet(&fake);
    const TLIBFILETIMES t{Ts(1), Ts(2), Ts(3, 4)};

    struct Case {
        int utimensErrno, crtimeErrno, flags;
        int result, code;
        std::vector<std::string> calls;
        const char *log;
    };
    const int T = TLIB_UTIME_TIMES, C = TLIB_UTIME_CRTIME, L = TLIB_UTIME_LOG;
    const std::vector<std::string> both = {"utimensat /f", "crtime /f"}, first = {"utimensat /f"};
    const Case cases[] = {
        {0, 0, T | C, 0, 0, both, nullptr},
        {EPERM, 0, T | C | L, -1, 0xD900, first, "failed to __NR_utimensat [/f], err: Operation not permitted"},
        {EACCES, 0, T | C, -1, 0xD900, first, nullptr},
        {ENOENT, 0, T | C | L, -1, 0x8100, first, "failed to __NR_utimensat [/f], err: No such file or directory"},
        {0, EROFS, T | C | L, -1, 0x8100, both, "failed to TARVUtime [/f], err: Read-only file system"},
        {0, EPERM, C, -1, 0xD900, {"crtime /f"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        g_timeCalls.clear();
        g_utimensErrno = c.utimensErrno;
        g_crtimeErrno = c.crtimeErrno;
        tarvtest::SyslogClear();
        TLIBCErrSetCode(0);
        EXPECT_EQ(TLIBCFileUTime("/f", c.flags, &t), c.result);
        EXPECT_EQ(TLIBCErrGet(), c.code);
        EXPECT_EQ(g_timeCalls, c.calls);
        if (c.log != nullptr)
            EXPECT_TRUE(tarvtest::SyslogContains(c.log)) << c.log;
        else
            EXPECT_TRUE(tarvtest::SyslogMessages().empty());
    }
    EXPECT_TRUE(Same(g_crtimeGiven, Ts(3, 4)));

    // Bad arguments, checked before anything is changed.
    g_timeCalls.clear();
    TLIBCErrSetCode(0);
    // Null times mean now for access and modification but offer no creation time, so adding
    // TLIB_UTIME_CRTIME makes them an error. The empty call list at the end shows that the first
    // step did not run either.
    EXPECT_EQ(TLIBCFileUTime("/f", T | C, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != pTime)=[0]"));
    EXPECT_EQ(TLIBCFileUTime(nullptr, T, &t), -1);
    EXPECT_EQ(TLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != szFilePath)=[0]"));
    EXPECT_TRUE(g_timeCalls.empty());
}

}  // namespace
