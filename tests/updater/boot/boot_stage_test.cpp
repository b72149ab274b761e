// The boot stage on a real boot partition: a loop device with ext2 named "/dev/tarvboot2".
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "boot/boot_backup.h"
#include "boot/boot_install.h"
#include "tarv_test.h"
#include "updater/boot_patch.h"
#include "updater/updater.h"

using tarvtest::Exists;
using tarvtest::ManifestLine;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

const std::string kPatch = "/volume1/upd@te";
const std::string kBoot = TARV_BOOT_MOUNT_POINT;
const std::string kBackup = "/volume1/wsbyv@jifh";

void WriteVersion(const std::string &path, int build)
{
    WriteFile(path, "majorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"0\"\nbuildnumber=\"" + std::to_string(build) +
                        "\"\nunique=\"tarv_x86_ts410\"\nextractsize=100\npackageextractsize=10\n"
                        "indexdbextractsize=10\n");
}

// Puts a program of the machine back, whatever stand-in a test put at its path.
class ProgramKept {
public:
    explicit ProgramKept(std::string path) : path_(std::move(path)), content_(ReadFile(path_)) {}
    ~ProgramKept() { WriteFile(path_, content_, 0755); }
    ProgramKept(const ProgramKept &) = delete;
    ProgramKept &operator=(const ProgramKept &) = delete;

private:
    std::string path_, content_;
};

class BootStage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What an earlier test of the same process left: a backup would be taken for the
        // one of an unfinished run.
        for (const std::string &path : {kBackup, kPatch, std::string(UPDT_LOG_FILE)})
            tarvtest::RemoveAll(path);
        tarvtest::InstallCksumTool();
        WriteFile(TARV_BOOT_INSTALL_FLAG, "0");
        boot = std::make_unique<tarvtest::LoopDevice>(16 << 20, TARV_BOOT_DEVICE);
        boot->Format("ext2");

        // The partition as the running system has it.
        ASSERT_EQ(TARVBootUnlock(), 0);
        oldFiles = {{"zImage", "old kernel image"}, {"rd.gz", "old ramdisk"}, {"grub_cksum.tarv", "old grub"}};
        std::string manifest;
        for (const auto &[name, data] : oldFiles) {
            WriteFile(kBoot + "/" + name, data);
            manifest += ManifestLine(kBoot, name);
        }
        WriteFile(kBoot + "/checksum.tarv", manifest);
        oldFiles["checksum.tarv"] = manifest;
        TARVBootLock();

        WriteVersion("/etc.defaults/VERSION", 3000);
        WriteFile("/etc.defaults/tarvinfo.conf", "unique=\"tarv_x86_ts410\"\n");

        // The patch: new images, a VERSION that is new to the partition, and its manifest.
        newFiles = {{"zImage", "new kernel image!"}, {"rd.gz", "new ramdisk"}, {"grub_cksum.tarv", "new grub"}};
        for (const auto &[name, data] : newFiles)
            WriteFile(kPatch + "/" + name, data);
        WriteVersion(kPatch + "/VERSION", 3100);
        std::string manifest2;
        for (const char *name : {"VERSION", "grub_cksum.tarv", "rd.gz", "zImage"})
            manifest2 += ManifestLine(kPatch, name);
        WriteFile(kPatch + "/checksum.tarv", manifest2);

        UPDTRunInit(&run);
        snprintf(run.szVolume, sizeof(run.szVolume), "/volume1");
        snprintf(run.szPatchDir, sizeof(run.szPatchDir), "%s", kPatch.c_str());
        // The stage finds the patch by the record, wherever the process is.
        ASSERT_EQ(chdir("/"), 0);
        UPDTBootItemTableInit(&run);
    }
    void TearDown() override { umount(TARV_BOOT_MOUNT_POINT); }

    void ExpectPartition(const std::map<std::string, std::string> &files)
    {
        for (const auto &[name, data] : files)
            EXPECT_EQ(ReadFile(kBoot + "/" + name), data) << name;
    }

    UPDT_RUN run;
    std::unique_ptr<tarvtest::LoopDevice> boot;
    std::map<std::string, std::string> oldFiles, newFiles;
};

}  // namespace

TEST_F(BootStage, InstallsVerifiesAndRestores)
{
    ASSERT_EQ(TARVBootUnlock(), 0);
    ASSERT_EQ(TARVBootInitPatch(&run), 0);
    struct Item {
        const char *file;
        int present;
    } items[] = {{"zImage", 1}, {"rd.gz", 1},   {"vender", 0},  {"grub_cksum.tarv", 1},
                 {"hda1.tgz", 0}, {"updater", 0}, {"VERSION", 1}, {"checksum.tarv", 1}};
    ASSERT_EQ(run.nPatchInfo, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(run.patchInfo[i].szFileName, items[i].file);
        EXPECT_EQ(run.patchInfo[i].present, items[i].present) << items[i].file;
    }
    EXPECT_GT(run.patchInfo[0].dataSize, 0u);

    ASSERT_EQ(TARVBootBackupPatch(&run), 0);
    for (const char *name : {"zImage", "rd.gz", "grub_cksum.tarv", "checksum.tarv"})
        EXPECT_EQ(ReadFile(kBackup + "/" + name), oldFiles[name]) << name;
    EXPECT_FALSE(Exists(kBackup + "/VERSION")) << "new to the partition: nothing to back up";

    ASSERT_EQ(TARVBootInstallPatch(&run, 0), 0);
    ExpectPartition(newFiles);
    // The partition's manifest: the patch's lines of the installed items, in table order.
    EXPECT_EQ(ReadFile(kBoot + "/checksum.tarv"), ManifestLine(kPatch, "zImage") + ManifestLine(kPatch, "rd.gz") +
                                                      ManifestLine(kPatch, "grub_cksum.tarv") +
                                                      ManifestLine(kPatch, "VERSION"));
    TARVBootLock();
    ASSERT_EQ(TARVBootUnlock(), 0);
    EXPECT_EQ(TARVBootVerifyPatch(), 0);

    EXPECT_EQ(TARVBootRestorePatch(&run), 0);
    ExpectPartition(oldFiles);
    EXPECT_FALSE(Exists(kBoot + "/VERSION")) << "an item new to the partition is removed";
    TARVBootLock();

    TARVBootBackupClean(&run);
    EXPECT_FALSE(Exists(kBackup));
}

TEST_F(BootStage, RefusesIncompletePatches)
{
    ASSERT_EQ(TARVBootUnlock(), 0);
    tarvtest::RemoveAll(kPatch + "/rd.gz");
    EXPECT_EQ(TARVBootInitPatch(&run), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Lake of rd.gz for upgrade"));

    // A present item without a manifest line: nothing is accepted unverifiable.
    WriteFile(kPatch + "/rd.gz", "new ramdisk");
    WriteFile(kPatch + "/checksum.tarv", ManifestLine(kPatch, "zImage"));
    ASSERT_EQ(TARVBootInitPatch(&run), 0);
    EXPECT_EQ(TARVBootInstallPatch(&run, 0), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to get checksum."));
    TARVBootLock();
}

TEST_F(BootStage, VerificationCatchesACorruptImage)
{
    ASSERT_EQ(TARVBootUnlock(), 0);
    ASSERT_EQ(TARVBootInitPatch(&run), 0);
    ASSERT_EQ(TARVBootInstallPatch(&run, 0), 0);
    WriteFile(kBoot + "/zImage", "new kernel imagE!");  // same length, one byte off
    TARVBootLock();
    ASSERT_EQ(TARVBootUnlock(), 0);
    EXPECT_EQ(TARVBootVerifyPatch(), -1);
    TARVBootLock();
}

TEST_F(BootStage, ReinstallRewritesManifestLinesOnlyForTheSameBuild)
{
    std::string before = oldFiles["checksum.tarv"];
    // Different builds: the manifest is left alone.
    ASSERT_EQ(TARVBootUnlock(), 0);
    ASSERT_EQ(TARVBootInitPatch(&run), 0);
    ASSERT_EQ(TARVBootInstallPatch(&run, 1), 0);
    ExpectPartition(newFiles);
    EXPECT_EQ(ReadFile(kBoot + "/checksum.tarv"), before);

    // The same build: the lines of the installed items come from the patch.
    WriteVersion("/etc.defaults/VERSION", 3100);
    ASSERT_EQ(TARVBootInstallPatch(&run, 1), 0);
    std::string manifest = ReadFile(kBoot + "/checksum.tarv");
    for (const char *name : {"zImage", "rd.gz", "grub_cksum.tarv", "VERSION"})
        EXPECT_NE(manifest.find(ManifestLine(kPatch, name)), std::string::npos) << name;
    const std::string oldZImageLine = before.substr(0, before.find('\n') + 1);
    EXPECT_EQ(manifest.find(oldZImageLine), std::string::npos);
    TARVBootLock();
}

// The normal update hands over the records its analysis read; nothing is read again.
TEST_F(BootStage, InstallTakesTheRecordsTheAnalysisRead)
{
    ASSERT_EQ(TARVBootUnlock(), 0);
    ASSERT_EQ(TARVBootInitPatch(&run), 0);
    UPDT_PATCH_VERSION patch{};
    int code = 0;
    ASSERT_EQ(UPDTPatchVersionGet(kPatch.c_str(), &patch, &code), 0);
    tarvtest::RemoveAll("/etc.defaults/VERSION");

    EXPECT_EQ(TARVBootInstallPatch(&run, 0), UPDT_ERR_SYS_VERSION) << "reads the records itself";
    EXPECT_EQ(updt::BootInstallPatch(&run, 0, &patch), 0);
    ExpectPartition(newFiles);
    TARVBootLock();
}

// A backup that an earlier run completed is the only copy of the images the box booted
// from once that run began its install: a later run keeps it and restores from it.
TEST_F(BootStage, ACompleteBackupOfAnUnfinishedRunIsKept)
{
    ASSERT_EQ(TARVBootUnlock(), 0);
    ASSERT_EQ(TARVBootInitPatch(&run), 0);
    ASSERT_EQ(TARVBootBackupPatch(&run), 0);
    EXPECT_TRUE(updt::BootBackupComplete(kBackup));
    ASSERT_EQ(TARVBootInstallPatch(&run, 0), 0);
    WriteFile(kBoot + "/rd.gz", "new ram");  // the run ends here, half-way through a copy

    ASSERT_EQ(TARVBootBackupPatch(&run), 0);
    for (const auto &[name, data] : oldFiles)
        EXPECT_EQ(ReadFile(kBackup + "/" + name), data) << name;
    EXPECT_NE(ReadFile(UPDT_LOG_FILE).find("\tKeep the complete boot image backup of an unfinished update\n"),
              std::string::npos);
    EXPECT_EQ(TARVBootRestorePatch(&run), 0);
    ExpectPartition(oldFiles);
    EXPECT_FALSE(Exists(kBoot + "/VERSION")) << "new to the partition before either run";
    TARVBootLock();
}

// A complete backup whose partition moved on (another manifest, against which its images
// verify) is made again from the partition; one whose manifest was torn by a cut-off write
// is kept, since its images verify against nothing.
TEST_F(BootStage, ACompleteBackupIsMadeAgainOnlyFromAPartitionThatVerifies)
{
    ASSERT_EQ(TARVBootUnlock(), 0);
    ASSERT_EQ(TARVBootInitPatch(&run), 0);
    ASSERT_EQ(TARVBootBackupPatch(&run), 0);
    ASSERT_EQ(TARVBootInstallPatch(&run, 0), 0);
    const std::string installed = ReadFile(kBoot + "/checksum.tarv");
    // The next patch: another kernel.
    WriteFile(kPatch + "/zImage", "another kernel image");
    std::string manifest;
    for (const char *name : {"VERSION", "grub_cksum.tarv", "rd.gz", "zImage"})
        manifest += ManifestLine(kPatch, name);
    WriteFile(kPatch + "/checksum.tarv", manifest);

    WriteFile(kBoot + "/checksum.tarv", installed.substr(0, installed.size() / 2));
    ASSERT_EQ(TARVBootBackupPatch(&run), 0);
    EXPECT_EQ(ReadFile(kBackup + "/zImage"), oldFiles["zImage"]) << "torn: kept";

    WriteFile(kBoot + "/checksum.tarv", installed);
    ASSERT_EQ(TARVBootBackupPatch(&run), 0);
    EXPECT_EQ(ReadFile(kBackup + "/zImage"), newFiles["zImage"]) << "verified: made again";
    EXPECT_EQ(ReadFile(kBackup + "/VERSION"), ReadFile(kPatch + "/VERSION"));
    TARVBootLock();
}

// One without the marker may hold half-copied images and items the partition no longer
// has: it is made again from the partition.
TEST_F(BootStage, AnIncompleteBackupIsMadeAgain)
{
    WriteFile(kBackup + "/rd.gz", "old ram");
    WriteFile(kBackup + "/VERSION", "a VERSION the partition does not have");
    ASSERT_EQ(TARVBootUnlock(), 0);
    ASSERT_EQ(TARVBootInitPatch(&run), 0);
    ASSERT_EQ(TARVBootBackupPatch(&run), 0);
    for (const auto &[name, data] : oldFiles)
        EXPECT_EQ(ReadFile(kBackup + "/" + name), data) << name;
    EXPECT_FALSE(Exists(kBackup + "/VERSION"));
    EXPECT_TRUE(updt::BootBackupComplete(kBackup));
    EXPECT_FALSE(Exists(UPDT_LOG_FILE) && ReadFile(UPDT_LOG_FILE).find("Keep the") != std::string::npos);
    TARVBootLock();
}

// The marker stands for every image the partition has: a failed copy of an optional item
// that is there fails the backup, and a clean-up that fails half-way leaves no backup that
// counts as complete.
TEST_F(BootStage, TheMarkerNeverOutlivesAnImageOfTheBackup)
{
    ASSERT_EQ(TARVBootUnlock(), 0);
    WriteFile(kBoot + "/VERSION", "the partition's own VERSION");
    ASSERT_EQ(TARVBootInitPatch(&run), 0);
    const ProgramKept keepCp("/usr/bin/cp"), keepRm("/usr/bin/rm");
    WriteFile("/usr/libexec/cp.real", ReadFile("/usr/bin/cp"), 0755);
    tarvtest::StandIn cp = tarvtest::InstallStandIn("/usr/bin/cp");
    cp.Script("case \"$3\" in */VERSION) exit 1 ;; esac\nexec /usr/libexec/cp.real \"$@\"");
    EXPECT_EQ(TARVBootBackupPatch(&run), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("fail to backup images. cp -f '/tmp/bootmnt/VERSION' "
                                         "'/volume1/wsbyv@jifh/VERSION'"));
    EXPECT_FALSE(updt::BootBackupComplete(kBackup));

    cp.Script("exec /usr/libexec/cp.real \"$@\"");
    ASSERT_EQ(TARVBootBackupPatch(&run), 0);
    EXPECT_EQ(ReadFile(kBackup + "/VERSION"), "the partition's own VERSION");
    TARVBootLock();
    tarvtest::InstallStandIn("/usr/bin/rm", "", 1);  // removes nothing
    TARVBootBackupClean(&run);
    EXPECT_TRUE(Exists(kBackup + "/zImage"));
    EXPECT_FALSE(updt::BootBackupComplete(kBackup));
}

TEST(CksumLineReplace, DropsEveryMatchAndAppendsTheSourceLine)
{
    WriteFile("/tmp/src.tarv", "1 1 other 1 1\n2 2 zImage 2 2\n3 3 zImage.bak 3 3\n");
    WriteFile("/tmp/dst.tarv", "9 9 zImage 9 9\n8 8 rd.gz 8 8\n7 7 zImage 7 7\n");
    ASSERT_EQ(UPDTCksumLineReplace("/tmp/src.tarv", "/tmp/dst.tarv", "zImage"), 0);
    EXPECT_EQ(ReadFile("/tmp/dst.tarv"), "8 8 rd.gz 8 8\n2 2 zImage 2 2\n");
    EXPECT_FALSE(Exists("/tmp/src.tarv.tmp." + std::to_string(getpid())));

    EXPECT_EQ(UPDTCksumLineReplace("/tmp/src.tarv", "/tmp/dst.tarv", "VERSION"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Pattern [VERSION] doesn't present in [/tmp/src.tarv]"));
    EXPECT_EQ(UPDTCksumLineReplace(nullptr, "/tmp/dst.tarv", "x"), -1);
    EXPECT_EQ(ReadFile("/tmp/dst.tarv"), "8 8 rd.gz 8 8\n2 2 zImage 2 2\n");

    // Manifests whose last line has no newline: every line still ends up on its own.
    const struct {
        const char *src, *dst, *expect;
    } cases[] = {
        {"A zImage\nB rd.gz", "X zImage\nY rd.gz\n", "A zImage\nB rd.gz\n"},
        {"A zImage\nB rd.gz\n", "X zImage\nY rd.gz", "A zImage\nB rd.gz\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dst);
        WriteFile("/tmp/src.tarv", c.src);
        WriteFile("/tmp/dst.tarv", c.dst);
        ASSERT_EQ(UPDTCksumLineReplace("/tmp/src.tarv", "/tmp/dst.tarv", "zImage"), 0);
        ASSERT_EQ(UPDTCksumLineReplace("/tmp/src.tarv", "/tmp/dst.tarv", "rd.gz"), 0);
        EXPECT_EQ(ReadFile("/tmp/dst.tarv"), c.expect);
    }
}
