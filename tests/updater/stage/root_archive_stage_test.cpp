// Staging of the root archive on a working volume with an exact amount of free space,
// decompressed by the real xz.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "libconfigupdate/execute.h"
#include "stage/stage_internal.h"
#include "tarv_test.h"
#include "updater/updater.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// The patch directory lies outside the volume, so writing the input archives there does not change
// the free space that the tests measure on the volume.
const std::string kPatch = "/tmp/patch";
const std::string kVolume = "/volume1";

// Data that xz does not squeeze to nothing, so a cut archive still yields some output.
std::string Data(size_t size, unsigned seed)
{
    // The top byte of a 32-bit linear congruential generator becomes the data. Unsigned arithmetic
    // wraps by definition, so a seed gives the same bytes on every run, and the expected tar can
    // be built again in memory.
    std::string data(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (auto &c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

// Compresses through a scratch file at a fixed path that the next call overwrites, and returns the
// stream xz wrote to its standard output. The result is one complete xz stream, so several results
// written one after another decompress to their inputs joined together. A failing xz throws, so a
// test never goes on with a broken archive.
std::string Xz(const std::string &data)
{
    WriteFile("/tmp/xz-input", data);
    tarvtest::RunResult r = tarvtest::Run({"/usr/bin/xz", "-z", "-c", "-0", "/tmp/xz-input"});
    if (r.status != 0)
        throw std::runtime_error("xz failed: " + r.err);
    return r.out;
}

std::string Progress() { return ReadFile(UPDT_PROGRESS_FILE); }

// Polls every 50 ms for up to 20 seconds. The callers pass the closing colon of the value as part
// of the prefix, so "C:70:" cannot match a longer number, and whatever follows the value in the
// record is ignored.
bool WaitForProgress(const std::string &prefix)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Exists(UPDT_PROGRESS_FILE) && Progress().rfind(prefix, 0) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Waits for the next write of the record (once a second while xz runs).
bool WaitForRecordWrite()
{
    // Nanoseconds count too, because two writes may fall within one second. If the record is
    // missing, stat leaves the zeroed times in place, and the file's appearance then counts as a
    // change.
    auto mtime = [] {
        struct stat st {};
        stat(UPDT_PROGRESS_FILE, &st);
        return std::make_pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    const auto last = mtime();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (mtime() != last)
            return true;
    }
    return false;
}

std::set<std::string> Entries(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename());
    return names;
}

// Gives the tests a 20 MB tmpfs as the working volume and a run structure pointing at it and at
// the patch directory. The tests put archives, packages and index into the patch directory, call
// UPDTRootArchiveStage and then look at the volume, the patch directory, the progress record and
// the log. The fixed size matters: staging wants 10240 KB beyond the extracted sizes, so about
// half the volume is left for those.
class RootArchiveStage : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs(kVolume);
        ASSERT_EQ(mount("tmpfs", kVolume.c_str(), "tmpfs", 0, "size=20m"), 0);
        tarvtest::MakeDirs(kPatch);
        UPDTRunInit(&run);
        snprintf(run.szVolume, sizeof(run.szVolume), "%s", kVolume.c_str());
        snprintf(run.szPatchDir, sizeof(run.szPatchDir), "%s", kPatch.c_str());
    }

    UPDT_RUN run;

    static void ClearVolume()
    {
        // Entries has collected the names before the first removal, so no directory is walked
        // while it changes. The volume directory itself has to stay, as it is a mount point.
        for (const auto &name : Entries(kVolume))
            tarvtest::RemoveAll(kVolume + "/" + name);
    }

    static unsigned long long FreeKB()
    {
        struct statfs fs {};
        EXPECT_EQ(statfs(kVolume.c_str(), &fs), 0);
        // Widened before the multiplication, so the byte count cannot overflow a narrower type.
        // The blocks are those open to unprivileged users.
        return static_cast<unsigned long long>(fs.f_bavail) * fs.f_bsize / 1024;
    }
};

TEST_F(RootArchiveStage, ProgressFollowsTheGrowingTar)
{
    // The archive arrives through a pipe as whole xz streams, so the test decides how
    // much xz can have written whenever the updater looks: half the extract size, all of
    // it, one and a half. xz holds back its last output buffer (8 KB) until more comes,
    // so the first stream carries 16 KB more; that is well under 1 % of 4 MB.
    const std::string archive = kPatch + "/hda1.tgz";
    ASSERT_EQ(mkfifo(archive.c_str(), 0600), 0);
    UPDT_PATCH_VERSION patch{};
    // At 4096 KB the first stream gives 2048 * 70 / 4096 = 35. Its extra 16 KB adds at most 0.3,
    // which the whole-number value drops.
    patch.extractSize = 4096;  // KB

    // Staging blocks until xz ends, so it runs in a child while this process feeds the pipe.
    // Forking before the pipe is opened keeps a write end out of the child; with one there, xz
    // would never see the end of its input.
    pid_t stage = fork();
    ASSERT_GE(stage, 0);
    if (stage == 0)
        _exit(UPDTRootArchiveStage(&run, 1, &patch));

    int fd = -1;
    for (int i = 0; i < 2000 && fd < 0; ++i) {
        fd = open(archive.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO until xz reads
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(fd, 0) << "xz never opened the archive";
    // Back to blocking mode: a compressed part is larger than a pipe holds, and a non-blocking
    // write would stop short and fail the size check below.
    fcntl(fd, F_SETFL, 0);

    struct Step {
        size_t size;
        const char *record;
    } steps[] = {{2048 * 1024 + 16 * 1024, "C:35:"}, {2048 * 1024, "C:70:"}, {2048 * 1024, "C:105:"}};
    std::string whole;
    unsigned seed = 1;
    for (const auto &step : steps) {
        std::string part = Data(step.size, seed++);
        whole += part;
        std::string xz = Xz(part);
        ASSERT_EQ(write(fd, xz.data(), xz.size()), static_cast<ssize_t>(xz.size()));
        EXPECT_TRUE(WaitForProgress(step.record)) << step.record << ", last " << Progress();
        // The seed was already advanced, so 2 means that the first part has just been written.
        if (seed == 2) {
            // While the tar cannot be looked at, the last size read stands.
            const std::string tar = kVolume + "/TarvUpgrade.tar";
            // xz goes on writing through its open descriptor, so the rename hides the tar from a
            // lookup by path without disturbing the data. Waiting for another write of the record
            // makes sure the value checked is not the one from before the rename.
            ASSERT_EQ(rename(tar.c_str(), (tar + ".aside").c_str()), 0);
            EXPECT_TRUE(WaitForRecordWrite());
            EXPECT_EQ(Progress().substr(0, 5), "C:35:");
            ASSERT_EQ(rename((tar + ".aside").c_str(), tar.c_str()), 0);
        }
    }
    // Closing the last write end gives xz its end of input; without it the wait below would never
    // return.
    close(fd);

    int status = 0;
    ASSERT_EQ(waitpid(stage, &status, 0), stage);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Progress ran past the estimate to 105, yet a finished staging leaves the record at 70.
    EXPECT_EQ(Progress().substr(0, 5), "C:70:");
    // Compared as a bool, so a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(ReadFile(kVolume + "/TarvUpgrade.tar") == whole);
}

// The value is size in KB * 70 / extract size, rounded down and not capped: 299 KB of 1000 give
// 20.93, so 20, while 300 give 21. The bytes are cut to whole KB first, so 1023 bytes of 1 KB give
// 0 and not 69. An extract size of zero or below yields 0 instead of a division.
TEST_F(RootArchiveStage, ProgressValueWithoutExtractSizeIsZero)
{
    struct Case {
        int64_t sizeBytes, extractKB;
        int value;
    } cases[] = {
        {512 * 1024, 1024, 35}, {1024 * 1024, 1024, 70}, {1536 * 1024, 1024, 105},
        {1023, 1, 0},  // whole KB only
        {299 * 1024, 1000, 20}, {300 * 1024, 1000, 21}, {1 << 20, 0, 0}, {1 << 20, -5, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(updt::ExtractProgressValue(c.sizeBytes, c.extractKB), c.value) << c.sizeBytes << "/" << c.extractKB;
}

// An archive that fits is extracted and the original stays in the patch directory; one that does
// not fit is moved to the volume still compressed, which is a success too. The flag in the third
// case extracts in spite of the missing space.
TEST_F(RootArchiveStage, FreeSpaceDecidesBetweenExtractingAndMoving)
{
    const std::string data = Data(64 * 1024, 7);
    const std::string xz = Xz(data);
    struct Case {
        const char *name;
        int decompress;
        long long overKB;  // need + 10240 KB minus the free space; none: sizes left 0
        bool extracted;
        const char *log;
    } cases[] = {
        {"exactly enough", 0, 0, true, nullptr},
        {"4 KB short", 0, 4, false, "KB > free space"},
        {"-x with too little", 1, 4, true, nullptr},
        {"no sizes", 0, LLONG_MIN, false, "Bad parameters 0"},
    };
    for (const auto &c : cases) {
        ClearVolume();
        WriteFile(kPatch + "/hda1.tgz", xz);
        UPDT_PATCH_VERSION patch{};
        if (c.overKB != LLONG_MIN) {
            // Solved from need + 10240 = free + overKB, on the volume as just cleared. With overKB
            // 0 the two sides are equal and extraction must still happen; 4 is the smallest
            // shortfall tried.
            long long need = static_cast<long long>(FreeKB()) - 10240 + c.overKB;
            // The three sizes add up to need, as staging has to count root, packages and index
            // together.
            patch.extractSize = need - 3;
            patch.packageExtractSize = 2;
            patch.indexdbExtractSize = 1;
        }
        tarvtest::SyslogClear();
        ASSERT_EQ(UPDTRootArchiveStage(&run, c.decompress, &patch), 0) << c.name;
        if (c.extracted) {
            ASSERT_TRUE(Exists(kVolume + "/TarvUpgrade.tar")) << c.name;
            EXPECT_TRUE(ReadFile(kVolume + "/TarvUpgrade.tar") == data) << c.name;
            EXPECT_FALSE(Exists(kVolume + "/TarvUpgrade.tar.gz")) << c.name;
            EXPECT_TRUE(Exists(kPatch + "/hda1.tgz")) << c.name;
        } else {
            ASSERT_TRUE(Exists(kVolume + "/TarvUpgrade.tar.gz")) << c.name;
            // The name ends in .gz, but the content is the untouched xz stream.
            EXPECT_TRUE(ReadFile(kVolume + "/TarvUpgrade.tar.gz") == xz) << c.name;
            EXPECT_FALSE(Exists(kVolume + "/TarvUpgrade.tar")) << c.name;
            EXPECT_FALSE(Exists(kPatch + "/hda1.tgz")) << c.name;
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(tarvtest::SyslogContains(c.log)) << c.name;
        }
        EXPECT_EQ(Progress().substr(0, 5), "C:70:") << c.name;
    }
    // The figures of the refusal: need + 10240 and what was free.
    ClearVolume();
    WriteFile(kPatch + "/hda1.tgz", xz);
    UPDT_PATCH_VERSION patch{};
    // The other two sizes stay 0, so the log must show 100000 + 10240 = 110240.
    patch.extractSize = 100000;
    const std::string freeKB = std::to_string(FreeKB());
    tarvtest::SyslogClear();
    ASSERT_EQ(UPDTRootArchiveStage(&run, 0, &patch), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("Require 110240 KB > free space " + freeKB + " KB"));
}

TEST_F(RootArchiveStage, WithoutArchivePackagesAndIndexAreStillMoved)
{
    WriteFile(kPatch + "/packages/a.spk", "a");
    WriteFile(kPatch + "/packages/b.spk", "b");
    WriteFile(kPatch + "/indexdb.tgz", "index");
    // Starts the record at 0, so the 70 seen afterwards was written by this staging.
    UPDTProgressSet('C', 0);
    ASSERT_EQ(UPDTRootArchiveStage(&run, 0, nullptr), 0);
    EXPECT_EQ(Progress().substr(0, 5), "C:70:");
    EXPECT_EQ(Entries(kVolume + "/TarvUpgradePackages"), (std::set<std::string>{"a.spk", "b.spk"}));
    EXPECT_EQ(ReadFile(kVolume + "/TarvUpgradeIndexdb.tgz"), "index");
    EXPECT_FALSE(Exists(kPatch + "/packages"));
    EXPECT_FALSE(Exists(kVolume + "/TarvUpgrade.tar"));
    EXPECT_FALSE(Exists(kVolume + "/TarvUpgrade.tar.gz"));
}

// The package directory is replaced and not merged, so old.spk must vanish. The old compressed
// archive has another name than the new tar, so extraction does not overwrite it and it has to be
// removed separately.
TEST_F(RootArchiveStage, EarlierStagingIsReplacedWhole)
{
    WriteFile(kVolume + "/TarvUpgradePackages/old.spk", "old");
    WriteFile(kVolume + "/TarvUpgrade.tar.gz", "old archive");
    WriteFile(kVolume + "/TarvUpgradeIndexdb.tgz", "old index");
    WriteFile(kPatch + "/hda1.tgz", Xz("new root"));
    WriteFile(kPatch + "/packages/new1.spk", "1");
    WriteFile(kPatch + "/packages/new2.spk", "2");
    WriteFile(kPatch + "/indexdb.tgz", "new index");

    ASSERT_EQ(UPDTRootArchiveStage(&run, 1, nullptr), 0);
    EXPECT_EQ(Entries(kVolume + "/TarvUpgradePackages"), (std::set<std::string>{"new1.spk", "new2.spk"}));
    EXPECT_EQ(ReadFile(kVolume + "/TarvUpgrade.tar"), "new root");
    EXPECT_FALSE(Exists(kVolume + "/TarvUpgrade.tar.gz")) << "an old archive beside the new one";
    EXPECT_EQ(ReadFile(kVolume + "/TarvUpgradeIndexdb.tgz"), "new index");
}

// Whatever the failure, the volume ends up empty, even of the package from an earlier staging,
// while the patch directory keeps both the archive and the new package. The cut archive is the
// case in which xz can write part of the tar before it fails.
TEST_F(RootArchiveStage, FailedStagingLeavesNothingBehind)
{
    const std::string xz = Xz(Data(1 << 20, 3));
    struct Case {
        const char *name;
        std::string archive;
        int decompress;
        bool readOnly;
    } cases[] = {
        {"cut archive", xz.substr(0, xz.size() / 2), 1, false},
        {"not xz at all", "plain text, no archive", 1, false},
        {"move onto a read-only volume", xz, 0, true},
    };
    for (const auto &c : cases) {
        ClearVolume();
        WriteFile(kVolume + "/TarvUpgradePackages/old.spk", "old");
        WriteFile(kPatch + "/hda1.tgz", c.archive);
        WriteFile(kPatch + "/packages/new.spk", "new");
        if (c.readOnly) {
            // Emptied beforehand, since nothing can be deleted once the volume is read-only and
            // the check for an empty volume would fail on old.spk.
            ClearVolume();
            ASSERT_EQ(mount(nullptr, kVolume.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        tarvtest::SyslogClear();
        EXPECT_EQ(UPDTRootArchiveStage(&run, c.decompress, nullptr), UPDT_ERR_STAGING) << c.name;
        if (c.readOnly) {
            ASSERT_EQ(mount(nullptr, kVolume.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
        }
        EXPECT_TRUE(Entries(kVolume).empty()) << c.name;
        EXPECT_TRUE(Exists(kPatch + "/hda1.tgz")) << c.name;
        EXPECT_TRUE(Exists(kPatch + "/packages/new.spk")) << c.name;
        EXPECT_TRUE(tarvtest::SyslogContains("Fail to move/extract hda1 and packages!!")) << c.name;
    }
}

TEST_F(RootArchiveStage, StuckExtractionIsStopped)
{
    // Nobody ever writes into the pipe: xz waits for ever, the updater does not.
    const std::string archive = kPatch + "/hda1.tgz";
    ASSERT_EQ(mkfifo(archive.c_str(), 0600), 0);
    updt::ExecuteTimeoutSet(2);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(UPDTRootArchiveStage(&run, 1, nullptr), UPDT_ERR_STAGING);
    // Far above the 2 second limit, so a slow machine does not fail the test, but an extraction
    // that is never stopped does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(tarvtest::SyslogContains("still running after 2 seconds, stopped"));
    EXPECT_TRUE(tarvtest::SyslogContains("decompression of hda1.tgz fail"));
    // The shell and xz went with it: the pipe has no reader left.
    EXPECT_EQ(open(archive.c_str(), O_WRONLY | O_NONBLOCK), -1);
    // ENXIO is what tells a pipe without a reader from an open that failed for another reason.
    EXPECT_EQ(errno, ENXIO);
    EXPECT_FALSE(Exists(kVolume + "/TarvUpgrade.tar"));
}

TEST_F(RootArchiveStage, ChildThatCannotBeWaitedForFails)
{
    // The archive is sound, so the lost exit status alone makes staging fail, and the tar must not
    // be kept. It is compressed before SIGCHLD is ignored because Xz needs the exit status of its
    // own child.
    WriteFile(kPatch + "/hda1.tgz", Xz("root"));
    signal(SIGCHLD, SIG_IGN);  // children reap themselves: no exit status to be had
    EXPECT_EQ(UPDTRootArchiveStage(&run, 1, nullptr), UPDT_ERR_STAGING);
    signal(SIGCHLD, SIG_DFL);
    EXPECT_TRUE(tarvtest::SyslogContains("fail to wait for the decompression"));
    EXPECT_FALSE(Exists(kVolume + "/TarvUpgrade.tar"));
}

}  // namespace
