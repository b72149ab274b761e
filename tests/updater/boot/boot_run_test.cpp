// The real updater on the sample appliance: boot partition on a loop device with ext2,
// the images on it compared byte for byte before and after a run.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../shims/sleep_record.h"
#include "tarv_test.h"
#include "updater/updater.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::RunResult;
using tarvtest::WriteFile;
using sleeprecord::kBiosPause;
using sleeprecord::kRemountPause;
using Pauses = std::vector<sleeprecord::Pause>;

namespace {

const std::string kPatch = "/volume1/upd@te";
const std::string kBoot = "/tmp/bootmnt";

class BootRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::SampleApplianceCreate(TARV_SOURCE_DIR, UPDATER_BIN);
        // Taken once the appliance is set up and before the updater runs; the tests compare the
        // partition with it.
        oldImages = PartitionImages();
    }
    void TearDown() override { tarvtest::SampleApplianceDestroy(); }

    // Reads the images through a read-only mount of its own, so looking changes nothing, and
    // unmounts it again before the updater needs the partition. An absent file is recorded as
    // "(none)", which lets two maps be compared whole: a file that appears or vanishes counts as a
    // difference.
    std::map<std::string, std::string> PartitionImages()
    {
        std::map<std::string, std::string> files;
        EXPECT_EQ(mount("/dev/tarvboot2", kBoot.c_str(), "ext2", MS_RDONLY, nullptr), 0);
        for (const char *name : {"zImage", "rd.gz", "grub_cksum.tarv", "checksum.tarv", "hda1.tgz"})
            files[name] = Exists(kBoot + "/" + name) ? ReadFile(kBoot + "/" + name) : "(none)";
        umount(kBoot.c_str());
        return files;
    }

    // A run whose pauses pass at once and are recorded (sleeprecord::Pauses).
    RunResult Updater(const std::vector<std::string> &args, tarvtest::RunOptions opts = {})
    {
        // Starts the copy of the updater in the patch directory. The options come by value, so the
        // preload added here does not reach the caller's own.
        std::vector<std::string> argv = {kPatch + "/updater"};
        argv.insert(argv.end(), args.begin(), args.end());
        sleeprecord::Preload(opts);
        return tarvtest::Run(argv, opts);
    }

    void FailTheFlash()
    {
        std::string tool = ReadFile(kPatch + "/afulnx_64");
        // 23 is the length of the replaced text, echo "Flashing... done" with its quotes. Should
        // the sample tool lose that line, find returns npos and replace throws, so the test cannot
        // go on with a working flash. The ID queries still answer as before.
        tool.replace(tool.find("echo \"Flashing... done\""), 23, "exit 1");
        WriteFile(kPatch + "/afulnx_64", tool, 0755);
    }

    std::map<std::string, std::string> oldImages;
};

}  // namespace

TEST_F(BootRun, ReinstallPutsThePatchImagesOnThePartition)
{
    RunResult r = Updater({"-r", "/volume1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE).substr(0, 4), "R:0:");
    // A reinstall is not verified, so there is no remount; the BIOS flash has its pause.
    EXPECT_EQ(sleeprecord::Pauses(), Pauses{kBiosPause});
    auto now = PartitionImages();
    for (const char *name : {"zImage", "rd.gz", "grub_cksum.tarv", "hda1.tgz"})
        EXPECT_EQ(now[name], ReadFile(kPatch + "/" + name)) << name;
    // Builds differ: a reinstall leaves the partition's manifest alone.
    EXPECT_EQ(now["checksum.tarv"], oldImages["checksum.tarv"]);
    // The backup directory is removed after a successful run.
    EXPECT_FALSE(Exists("/volume1/wsbyv@jifh"));
    EXPECT_NE(ReadFile(UPDT_LOG_FILE).find("Congratulation!! The update has been completed!!"), std::string::npos);
}

TEST_F(BootRun, FailedFlashRollsTheImagesBack)
{
    FailTheFlash();
    RunResult r = Updater({"-r", "/volume1"});
    // The flash is tried after the new images are written, so its error is what starts the
    // rollback.
    EXPECT_EQ(r.status, 21);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE).substr(0, 6), "P:-21:");
    EXPECT_TRUE(sleeprecord::Pauses().empty()) << "no pause after a failed flash";
    // Compares all five entries, the manifest included.
    EXPECT_EQ(PartitionImages(), oldImages) << "byte for byte as before the run";
    EXPECT_FALSE(Exists("/volume1/wsbyv@jifh")) << "the clean-up follows the rollback";
    EXPECT_EQ(ReadFile("/proc/sys/kernel/tarv_install_flag"), "0");
}

TEST_F(BootRun, GroupUpdateMakesNoBackupAndNoRollback)
{
    FailTheFlash();
    // A file where the backup directory would go: any backup attempt would end with 15.
    WriteFile("/volume1/wsbyv@jifh", "not a directory");
    RunResult r = Updater({"-g"});
    // 21 is the flash error; 15 would mean that a backup had been tried and had met the file
    // above.
    EXPECT_EQ(r.status, 21);
    // The group update does remount the partition, unlike the reinstall; the failed flash adds no
    // pause.
    EXPECT_EQ(sleeprecord::Pauses(), Pauses{kRemountPause});
    auto now = PartitionImages();
    EXPECT_EQ(now["zImage"], ReadFile(kPatch + "/zImage")) << "the new images stay";
    EXPECT_FALSE(tarvtest::SyslogContains("fail to rollback"));
}

TEST_F(BootRun, FailingToChangeBackAfterASuccessfulRunIsError2)
{
    tarvtest::RunOptions opts;
    // The shim makes fchdir fail, the call by which the updater returns to its starting directory.
    opts.env.push_back(tarvtest::PreloadEntry(std::string(TARV_SHIM_DIR) + "/libshim_fchdir_fail.so"));
#ifdef TARV_SANITIZED
    opts.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    RunResult r = Updater({"-r", "/volume1"}, opts);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE).substr(0, 5), "R:-2:");
    // The BIOS pause shows that the flash had succeeded before the error came up.
    EXPECT_EQ(sleeprecord::Pauses(), Pauses{kBiosPause});
    std::string log = ReadFile(UPDT_LOG_FILE);
    // Both messages are in the log: the update had been reported as complete when the change of
    // directory failed, and that error then set the exit status and the progress record.
    EXPECT_NE(log.find("Congratulation!! The update has been completed!!"), std::string::npos);
    EXPECT_NE(log.find("Failed to accomplish the update! (errno = 2)"), std::string::npos);
}
