// Whole normal updates of the real program on the sample appliance: analysis, boot stage
// with its retries and rollback, BIOS, staging, migration copy, configuration upgrade.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../shims/sleep_record.h"
#include "tarv_test.h"
#include "updater/updater.h"

using tarvtest::Exists;
using tarvtest::ManifestLine;
using tarvtest::ReadFile;
using tarvtest::RunResult;
using tarvtest::WriteFile;
using sleeprecord::kBiosPause;
using sleeprecord::kRemountPause;

namespace {

const std::string kPatch = "/volume1/upd@te";
const std::string kBoot = "/tmp/bootmnt";
const char *const kItems[] = {"zImage", "rd.gz", "grub_cksum.tarv", "hda1.tgz", "updater", "VERSION"};

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class NormalUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::SampleApplianceCreate(TARV_SOURCE_DIR, UPDATER_BIN);
        oldImages = PartitionFiles();
    }
    void TearDown() override { tarvtest::SampleApplianceDestroy(); }

    std::map<std::string, std::string> PartitionFiles()
    {
        std::map<std::string, std::string> files;
        EXPECT_EQ(mount("/dev/tarvboot2", kBoot.c_str(), "ext2", MS_RDONLY, nullptr), 0);
        for (const char *name : kItems)
            files[name] = Exists(kBoot + "/" + name) ? ReadFile(kBoot + "/" + name) : "(none)";
        files["checksum.tarv"] = ReadFile(kBoot + "/checksum.tarv");
        umount(kBoot.c_str());
        return files;
    }

    // The patch's manifest after a test changed its files.
    void RewritePatchManifest()
    {
        std::string manifest;
        for (const char *name : kItems)
            manifest += ManifestLine(kPatch, name);
        WriteFile(kPatch + "/checksum.tarv", manifest);
    }

    // A run whose pauses pass at once and are recorded (sleeprecord::Pauses).
    RunResult Updater(const std::vector<std::string> &args = {})
    {
        std::vector<std::string> argv = {kPatch + "/updater"};
        argv.insert(argv.end(), args.begin(), args.end());
        tarvtest::RunOptions opts;
        sleeprecord::Preload(opts);
        return tarvtest::Run(argv, opts);
    }

    std::string Record()
    {
        std::string p = ReadFile(UPDT_PROGRESS_FILE);
        return p.substr(0, p.find(':', p.find(':') + 1) + 1);
    }

    std::map<std::string, std::string> oldImages;
};

}  // namespace

TEST_F(NormalUpdate, CompletesAndLeavesEverythingInPlace)
{
    RunResult r = Updater();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Record(), "R:0:");
    EXPECT_EQ(sleeprecord::Pauses(), (std::vector<sleeprecord::Pause>{kRemountPause, kBiosPause}));
    std::string log = ReadFile(UPDT_LOG_FILE);
    EXPECT_NE(log.find("\tUpgrade from version 4.1.0.3000 to version 4.1.0.3100\n"), std::string::npos);
    EXPECT_NE(log.find("\tCongratulation!! The update has been completed!!\n"), std::string::npos);

    // The boot partition holds the patch's images and a manifest of their lines.
    auto now = PartitionFiles();
    std::string manifest;
    for (const char *name : kItems) {
        EXPECT_EQ(now[name], ReadFile(kPatch + "/" + name)) << name;
        manifest += ManifestLine(kPatch, name);
    }
    EXPECT_EQ(now["checksum.tarv"], manifest);

    // The root archive extracted, packages and index database beside it.
    RunResult plain = tarvtest::Run({"/bin/sh", "-c", "xz -cd " + kPatch + "/hda1.tgz | wc -c"});
    struct stat st;
    ASSERT_EQ(stat("/volume1/TarvUpgrade.tar", &st), 0);
    EXPECT_EQ(std::to_string(st.st_size) + "\n", plain.out);
    EXPECT_TRUE(Exists("/volume1/TarvUpgradePackages/sample.pkg"));
    EXPECT_TRUE(Exists("/volume1/TarvUpgradeIndexdb.tgz"));
    EXPECT_FALSE(Exists("/volume1/wsbyv@jifh"));

    // The copy for system migration on the system partition.
    ASSERT_EQ(mount("/dev/md0", "/mnt", "ext4", MS_RDONLY, nullptr), 0);
    for (const char *name : {"zImage", "rd.gz", "grub_cksum.tarv", "updater", "VERSION", "bios.ROM", "afulnx_64",
                             "amifldrv_mod64_2_6_32.o", "amifldrv_mod64_3_2_11.o", "amifldrv_mod64.o"})
        EXPECT_EQ(ReadFile(std::string("/mnt/.tarv/patch/") + name), ReadFile(kPatch + "/" + name)) << name;
    umount("/mnt");
    EXPECT_TRUE(tarvtest::SyslogContains("successfully backup image for System Migration"));
}

TEST_F(NormalUpdate, FailedStagingRollsTheBootImagesBack)
{
    WriteFile(kPatch + "/hda1.tgz", "this is not an xz archive");
    RewritePatchManifest();
    RunResult r = Updater({"-x"});
    EXPECT_EQ(r.status, UPDT_ERR_STAGING);
    EXPECT_EQ(Record(), "C:-26:");
    EXPECT_EQ(sleeprecord::Pauses(), (std::vector<sleeprecord::Pause>{kRemountPause, kBiosPause}));
    EXPECT_EQ(PartitionFiles(), oldImages);
    EXPECT_FALSE(Exists("/volume1/TarvUpgrade.tar"));
    EXPECT_FALSE(Exists("/volume1/TarvUpgradePackages"));
    EXPECT_NE(ReadFile(UPDT_LOG_FILE).find("Failed to accomplish the update! (errno = 26)"), std::string::npos);
}

TEST_F(NormalUpdate, VerificationIsRetriedAndPassesOnTheThirdAttempt)
{
    // The checksum tool misreads the new kernel twice, as a flaky read would.
    WriteFile("/usr/bin/cksum",
              "#!/bin/sh\n[ \"$1\" = -o ] && [ \"$2\" = 3 ] && shift 2\n"
              "case \"$1\" in */zImage) n=$(cat /run/zimage-reads 2>/dev/null || echo 0); echo $((n+1)) > /run/zimage-reads\n"
              "  [ \"$n\" -lt 2 ] && { echo \"1 1 $1\"; exit 0; };; esac\n"
              "exec /usr/libexec/cksum.real \"$@\"\n",
              0755);
    RunResult r = Updater();
    EXPECT_EQ(r.status, 0) << r.err;
    auto lines = tarvtest::SyslogMessages();
    std::string all;
    for (const auto &l : lines)
        all += l + "\n";
    EXPECT_EQ(Count(all, "failed to verify images, retry"), 2);
    EXPECT_NE(all.find("failed to verify images, retry 0"), std::string::npos);
    EXPECT_NE(all.find("failed to verify images, retry 1"), std::string::npos);
    // A pause before each of the three verifications.
    EXPECT_EQ(sleeprecord::Pauses(),
              (std::vector<sleeprecord::Pause>{kRemountPause, kRemountPause, kRemountPause, kBiosPause}));
}

TEST_F(NormalUpdate, FiveFailedVerificationsRollBack)
{
    // A manifest line that no file can match: the install works, every verification fails.
    std::string manifest = ReadFile(kPatch + "/checksum.tarv");
    manifest.replace(0, manifest.find(' '), "1");
    WriteFile(kPatch + "/checksum.tarv", manifest);
    RunResult r = Updater();
    EXPECT_EQ(r.status, UPDT_ERR_BOOT);
    EXPECT_EQ(Record(), "P:-21:");
    EXPECT_TRUE(tarvtest::SyslogContains("failed to verify images, retry 4"));
    EXPECT_EQ(sleeprecord::Pauses(), std::vector<sleeprecord::Pause>(5, kRemountPause));
    EXPECT_EQ(PartitionFiles(), oldImages) << "rolled back byte for byte";
    EXPECT_FALSE(Exists("/volume1/wsbyv@jifh"));
}

TEST_F(NormalUpdate, RefusedPatchTouchesNothing)
{
    WriteFile("/etc.defaults/VERSION", "majorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"0\"\nbuildnumber=\"3100\"\n");
    RunResult r = Updater();
    EXPECT_EQ(r.status, UPDT_ERR_BUILD);
    EXPECT_EQ(Record(), "A:-10:");
    EXPECT_TRUE(sleeprecord::Pauses().empty());
    EXPECT_EQ(PartitionFiles(), oldImages);
    EXPECT_FALSE(Exists("/volume1/wsbyv@jifh"));
}

namespace {

constexpr char kKeptLine[] = "\tKeep the complete boot image backup of an unfinished update\n";

// Runs cut off as a power cut would cut them: the copy tool's stand-in, at one copy the
// updater asks for, writes the first kilobyte of it and kills the updater; every other
// copy, and that one in later runs, is the real tool's.
class UnfinishedUpdate : public NormalUpdate {
protected:
    // args: the copy's arguments, joined by blanks; from and to: its file paths (a name
    // relative to the patch directory, which is where the install copies run).
    void CutAtCopy(const std::string &args, const std::string &from, const std::string &to)
    {
        WriteFile(kRealCp, ReadFile("/usr/bin/cp"), 0755);
        cp.emplace(tarvtest::InstallStandIn("/usr/bin/cp"));
        cp->Script("if [ \"$*\" = '" + args + "' ] && [ ! -e /run/cut ]; then\n"
                   "  : > /run/cut; head -c 1024 '" + from + "' > '" + to + "'; kill -KILL $PPID; exit 1\n"
                   "fi\n"
                   "exec " + kRealCp + " \"$@\"");
    }

    // What a restart after the cut leaves: nothing mounted, the kernel's install flag clear.
    void Restart()
    {
        umount(kBoot.c_str());
        umount("/tmpRoot");
        WriteFile("/proc/sys/kernel/tarv_install_flag", "0");
    }

    // A file of the boot partition that the sample appliance does not have.
    void PutOnPartition(const std::string &name, const std::string &data)
    {
        ASSERT_EQ(mount("/dev/tarvboot2", kBoot.c_str(), "ext2", 0, nullptr), 0);
        WriteFile(kBoot + "/" + name, data);
        umount(kBoot.c_str());
    }
    std::string PartitionFile(const std::string &name)
    {
        EXPECT_EQ(mount("/dev/tarvboot2", kBoot.c_str(), "ext2", MS_RDONLY, nullptr), 0);
        std::string data = Exists(kBoot + "/" + name) ? ReadFile(kBoot + "/" + name) : "(none)";
        umount(kBoot.c_str());
        return data;
    }

    // The copies into the backup directory from the call `from` on (an index into the calls).
    std::vector<std::string> BackupCopies(size_t from)
    {
        std::vector<std::string> copies;
        auto calls = cp->Calls();
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].argv.back().rfind("/volume1/wsbyv@jifh/", 0) == 0)
                copies.push_back(calls[i].argv.back());
        return copies;
    }

    // The verification of every install fails: a manifest line that no file can match.
    void FailEveryVerification()
    {
        std::string manifest = ReadFile(kPatch + "/checksum.tarv");
        manifest.replace(0, manifest.find(' '), "1");
        WriteFile(kPatch + "/checksum.tarv", manifest);
    }

    const std::string kRealCp = "/usr/libexec/cp.real";
    std::optional<tarvtest::StandIn> cp;
};

const char kInstallCut[] = "-f hda1.tgz /tmp/bootmnt";
const char kBackupCut[] = "-f /tmp/bootmnt/rd.gz /volume1/wsbyv@jifh/rd.gz";
// The system-migration copy, after the images were installed and verified.
const char kMigrationCut[] = "-f /volume1/upd@te/zImage /tmpRoot/.tarv/patch";

}  // namespace

// Cut off after the backup, the first run left the partition with some new images and a
// half-copied one; the second run must not back that up, so its rollback restores the
// images the box had before either run.
TEST_F(UnfinishedUpdate, CutDuringTheInstallThenFiveFailedVerificationsRestoreTheOriginalImages)
{
    FailEveryVerification();
    CutAtCopy(kInstallCut, "hda1.tgz", "/tmp/bootmnt/hda1.tgz");
    RunResult cut = Updater();
    ASSERT_EQ(cut.status, 128 + SIGKILL) << cut.err;
    EXPECT_EQ(Record(), "P:40:");
    Restart();
    auto half = PartitionFiles();
    ASSERT_EQ(half["zImage"], ReadFile(kPatch + "/zImage")) << "the run was cut off during the install";
    ASSERT_EQ(half["hda1.tgz"].size(), 1024u);
    const size_t firstRunCopies = cp->Calls().size();

    RunResult r = Updater();
    EXPECT_EQ(r.status, UPDT_ERR_BOOT);
    EXPECT_EQ(Record(), "P:-21:");
    EXPECT_TRUE(tarvtest::SyslogContains("failed to verify images, retry 4"));
    EXPECT_EQ(sleeprecord::Pauses(), std::vector<sleeprecord::Pause>(5, kRemountPause));
    EXPECT_EQ(PartitionFiles(), oldImages) << "rolled back byte for byte to the images before both runs";
    EXPECT_EQ(Count(ReadFile(UPDT_LOG_FILE), kKeptLine), 1);
    EXPECT_EQ(BackupCopies(firstRunCopies), std::vector<std::string>{}) << "the kept backup is not copied over";
    EXPECT_FALSE(Exists("/volume1/wsbyv@jifh")) << "the clean-up follows the rollback";
}

// Cut off during the backup: nothing on the partition changed yet, the half-made backup is
// made again, and the run completes as any other.
TEST_F(UnfinishedUpdate, CutDuringTheBackupThenACleanRunCompletes)
{
    CutAtCopy(kBackupCut, "/tmp/bootmnt/rd.gz", "/volume1/wsbyv@jifh/rd.gz");
    RunResult cut = Updater();
    ASSERT_EQ(cut.status, 128 + SIGKILL) << cut.err;
    EXPECT_EQ(Record(), "P:30:");
    Restart();
    EXPECT_EQ(PartitionFiles(), oldImages) << "nothing changes on the partition before the backup is complete";

    RunResult r = Updater();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Record(), "R:0:");
    EXPECT_EQ(sleeprecord::Pauses(), (std::vector<sleeprecord::Pause>{kRemountPause, kBiosPause}));
    auto now = PartitionFiles();
    for (const char *name : kItems)
        EXPECT_EQ(now[name], ReadFile(kPatch + "/" + name)) << name;
    std::string log = ReadFile(UPDT_LOG_FILE);
    EXPECT_NE(log.find("\tCongratulation!! The update has been completed!!\n"), std::string::npos);
    EXPECT_EQ(log.find(kKeptLine), std::string::npos) << "a half-made backup is not kept";
    EXPECT_FALSE(Exists("/volume1/wsbyv@jifh"));
}

// The same cut, then a run that rolls back: it restores from the backup it made itself, not
// from the half-copied image the first run left.
TEST_F(UnfinishedUpdate, CutDuringTheBackupThenFiveFailedVerificationsRestoreTheOriginalImages)
{
    FailEveryVerification();
    CutAtCopy(kBackupCut, "/tmp/bootmnt/rd.gz", "/volume1/wsbyv@jifh/rd.gz");
    ASSERT_EQ(Updater().status, 128 + SIGKILL);
    Restart();

    RunResult r = Updater();
    EXPECT_EQ(r.status, UPDT_ERR_BOOT);
    EXPECT_EQ(PartitionFiles(), oldImages) << "rolled back byte for byte";
    EXPECT_EQ(ReadFile(UPDT_LOG_FILE).find(kKeptLine), std::string::npos);
}

// The kept backup holds the images of the first run's items; an item the next patch carries
// and the first one did not was never touched, and is backed up before it is replaced, so
// that the rollback puts the partition's own copy back rather than removing it.
TEST_F(UnfinishedUpdate, CutDuringTheInstallThenARunWithOneMoreItemRestoresThePartitionsCopyOfIt)
{
    PutOnPartition("vender", "the partition's own vendor file");
    FailEveryVerification();
    CutAtCopy(kInstallCut, "hda1.tgz", "/tmp/bootmnt/hda1.tgz");
    ASSERT_EQ(Updater().status, 128 + SIGKILL);
    Restart();

    WriteFile(kPatch + "/vender", "the patch's vendor file");
    WriteFile(kPatch + "/checksum.tarv", ReadFile(kPatch + "/checksum.tarv") + ManifestLine(kPatch, "vender"));
    RunResult r = Updater();
    EXPECT_EQ(r.status, UPDT_ERR_BOOT);
    EXPECT_EQ(Count(ReadFile(UPDT_LOG_FILE), kKeptLine), 1);
    EXPECT_EQ(PartitionFiles(), oldImages) << "rolled back byte for byte to the images before both runs";
    EXPECT_EQ(PartitionFile("vender"), "the partition's own vendor file");
}

// The kept backup holds every item of the first run; the next patch does not carry the one
// that run was cut off copying, so the rollback restores the items the backup's marker
// records and not only this run's: the half-copied image goes too, and the partition
// verifies again against the manifest it had.
TEST_F(UnfinishedUpdate, CutDuringTheInstallThenAPatchWithoutThatItemRestoresEveryItemOfTheBackup)
{
    CutAtCopy(kInstallCut, "hda1.tgz", "/tmp/bootmnt/hda1.tgz");
    ASSERT_EQ(Updater().status, 128 + SIGKILL);
    Restart();
    ASSERT_EQ(PartitionFiles()["hda1.tgz"].size(), 1024u) << "the run was cut off copying hda1.tgz";

    ASSERT_EQ(unlink((kPatch + "/hda1.tgz").c_str()), 0);
    std::string manifest;
    for (const char *name : kItems) {
        if (std::string(name) != "hda1.tgz")
            manifest += ManifestLine(kPatch, name);
    }
    WriteFile(kPatch + "/checksum.tarv", manifest);
    FailEveryVerification();
    RunResult r = Updater();
    EXPECT_EQ(r.status, UPDT_ERR_BOOT);
    EXPECT_EQ(Record(), "P:-21:");
    EXPECT_EQ(sleeprecord::Pauses(), std::vector<sleeprecord::Pause>(5, kRemountPause));
    EXPECT_EQ(Count(ReadFile(UPDT_LOG_FILE), kKeptLine), 1);
    EXPECT_EQ(PartitionFiles(), oldImages) << "rolled back byte for byte to the images before both runs";
    EXPECT_FALSE(Exists("/volume1/wsbyv@jifh"));
}

// Cut off after a verified install, the first run left a backup of the images it replaced.
// The next update of another patch backs up what the partition holds now, and its rollback
// puts that back, not the images before the first run.
TEST_F(UnfinishedUpdate, CutAfterAVerifiedInstallThenAnotherPatchRollsBackToThatInstall)
{
    CutAtCopy(kMigrationCut, "/volume1/upd@te/zImage", "/run/cut-copy");
    RunResult cut = Updater();
    ASSERT_EQ(cut.status, 128 + SIGKILL) << cut.err;
    Restart();
    const auto installed = PartitionFiles();
    for (const char *name : kItems)
        ASSERT_EQ(installed.at(name), ReadFile(kPatch + "/" + name)) << name << ": the install was not complete";
    ASSERT_TRUE(Exists("/volume1/wsbyv@jifh/.complete")) << "the run was cut off before its clean-up";

    WriteFile(kPatch + "/zImage", ReadFile(kPatch + "/zImage") + "another kernel");
    RewritePatchManifest();
    FailEveryVerification();
    RunResult r = Updater();
    EXPECT_EQ(r.status, UPDT_ERR_BOOT);
    EXPECT_EQ(Record(), "P:-21:");
    EXPECT_EQ(ReadFile(UPDT_LOG_FILE).find(kKeptLine), std::string::npos);
    EXPECT_EQ(PartitionFiles(), installed) << "rolled back to the images the partition had before this run";
    EXPECT_FALSE(Exists("/volume1/wsbyv@jifh"));
}
