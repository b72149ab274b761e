// The patch analysis and the disk check on a sandboxed appliance: a real block device for
// the system partition, real mounted volumes, a stand-in of the factory-defaults reader.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tarv_test.h"
#include "updater/updater.h"
#include "updater/version.h"

using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

const std::string kPatch = "/var/upd@te";

// Builds the text of a VERSION file, used here for the patch and for the installed system alike.
// The sizes are in KB; the defaults fit the fixture's 200 MB partition and 64 MB volume, so a test
// states just the value it wants to push over a limit.
std::string Version(int major, int minor, int build, const std::string &unique = "tarv_x86_ts410",
                    long extractKB = 100000, long packageKB = 1000)
{
    return "unique=\"" + unique + "\"\nmajorversion=\"" + std::to_string(major) + "\"\nminorversion=\"" +
           std::to_string(minor) + "\"\nbuildphase=\"0\"\nbuildnumber=\"" + std::to_string(build) +
           "\"\nextractsize=\"" + std::to_string(extractKB) + "\"\npackageextractsize=\"" +
           std::to_string(packageKB) + "\"\nindexdbextractsize=\"10\"\n";
}

// The factory-defaults reader of the platform, answering from the defaults file.
void InstallKeyReader()
{
    // The script gets the file as $1 and the key as $2 and prints the value of the first matching
    // line. Quotes around the value are optional, so unique="tarv_x86_ts410" and extractsize=100
    // both match. An absent key prints nothing.
    WriteFile("/bin/get_key_value",
              "#!/bin/sh\nsed -n \"s/^$2=\\\"\\{0,1\\}\\([^\\\"]*\\)\\\"\\{0,1\\}\\$/\\1/p\" \"$1\" | head -n 1\n",
              0755);
}

// Returns void because ASSERT_EQ needs it. A failed mount ends this helper alone: the test is
// marked as failed, but its body runs on.
void MountVolume(const std::string &path, const std::string &size)
{
    tarvtest::MakeDirs(path);
    ASSERT_EQ(mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()), 0) << path;
}

class Analyze : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallKeyReader();
        WriteFile("/etc.defaults/tarvinfo.conf", "unique=\"tarv_x86_ts410\"\nsupportraid=\"yes\"\n");
        // The system has build 3000 and the patch below build 3100 of the same model, so the
        // untouched fixture passes every check and a test breaks just what it is about.
        WriteFile("/etc.defaults/VERSION", Version(4, 1, 3000));
        // A 200 MB system partition: room for 100000 KB plus the margin.
        md0 = std::make_unique<tarvtest::LoopDevice>(200ull << 20, "/dev/md0");
        // 64 MB holds twice the default 1000 KB of packages, but not twice the 40000 KB that some
        // tests ask for.
        MountVolume("/volume1", "64m");
        tarvtest::MakeDirs(kPatch);
        WriteFile(kPatch + "/VERSION", Version(4, 1, 3100));
        UPDTRunInit(&run);
        snprintf(run.szPatchDir, sizeof(run.szPatchDir), "%s", kPatch.c_str());
    }
    void TearDown() override
    {
        // Unmounts whatever a test may have left, so that no volume is still there for the next
        // one. Results are ignored, since a test mounts some of these paths and may have unmounted
        // others itself.
        umount("/volume1");
        umount("/volume2");
        umount("/volumeUSB1");
    }
    // For tests that look at the return code alone; the parsed patch version is dropped.
    int Run(int networkInstall = 0)
    {
        UPDT_PATCH_VERSION patch;
        return UPDTAnalyzePatch(&run, networkInstall, &patch);
    }
    UPDT_RUN run;
    // A missing message file reads as an empty string, so a comparison fails with a readable
    // difference.
    std::string Message() { return tarvtest::Exists(UPDT_MESSAGE_FILE) ? ReadFile(UPDT_MESSAGE_FILE) : ""; }

    // Created in SetUp and released with the fixture object, which is after TearDown has unmounted
    // the volumes.
    std::unique_ptr<tarvtest::LoopDevice> md0;
};

}  // namespace

TEST_F(Analyze, AcceptsAPatchThatFits)
{
    UPDT_PATCH_VERSION patch;
    EXPECT_EQ(UPDTAnalyzePatch(&run, 0, &patch), 0);
    EXPECT_EQ(patch.buildNumber, 3100);
    EXPECT_EQ(patch.extractSize, 100000);
    EXPECT_TRUE(tarvtest::SyslogContains("CheckPackageSize, err=0"));
}

// The rows follow the order of the checks, and a row passes those above it. The second row lacks
// the build number and the sizes as well as the model, yet gets the model's code.
TEST_F(Analyze, RefusesWithTheCodeOfTheFirstFailedCheck)
{
    struct Case {
        const char *what;
        std::string patchVersion, sysVersion;
        int code;
    } cases[] = {
        {"no patch version", "", Version(4, 1, 3000), UPDT_ERR_PATCH_VERSION},
        {"patch without model", "majorversion=\"4\"\n", Version(4, 1, 3000), UPDT_ERR_PATCH_UNIQUE},
        {"no room for the archive", Version(4, 1, 3100, "tarv_x86_ts410", 200000), Version(4, 1, 3000),
         UPDT_ERR_SPACE},
        {"system version unreadable", Version(4, 1, 3100), "majorversion=\"4\"\n", UPDT_ERR_SYS_VERSION},
        {"same build", Version(4, 1, 3000), Version(4, 1, 3000), UPDT_ERR_BUILD},
        {"too old to upgrade", Version(4, 1, 3100), Version(3, 9, 3000), UPDT_ERR_TOO_OLD},
        {"other model", Version(4, 1, 3100, "tarv_arm_ds1"), Version(4, 1, 3000), UPDT_ERR_MODEL},
        {"no room for the packages", Version(4, 1, 3100, "tarv_x86_ts410", 100000, 40000), Version(4, 1, 3000),
         UPDT_ERR_SPACE},
    };
    for (const auto &c : cases) {
        // Both files are rewritten for every row, because the row before has left its own values
        // in them. An empty text leaves an empty VERSION file, not a missing one.
        WriteFile(kPatch + "/VERSION", c.patchVersion);
        WriteFile("/etc.defaults/VERSION", c.sysVersion);
        EXPECT_EQ(Run(), c.code) << c.what;
    }
    // The log is not cleared between rows, so the line from the "other model" row is still there
    // after the loop.
    EXPECT_TRUE(tarvtest::SyslogContains("Org Unique = [tarv_x86_ts410], New Unique=[tarv_arm_ds1]"));
}

TEST_F(Analyze, TellsTheUserWhatIsMissing)
{
    // 200000 KB alone is less than the partition's 204800 KB; it is the margin on top that no
    // longer fits. With the 10240 KB of the partition-table test below, the need is 210240 KB.
    WriteFile(kPatch + "/VERSION", Version(4, 1, 3100, "tarv_x86_ts410", 200000));
    EXPECT_EQ(Run(), UPDT_ERR_SPACE);
    EXPECT_EQ(Message(), "extramsg=\"System volume is insufficient to extract upgrade patch, please backup all "
                         "files and restore to factory default.\"\n");

    // Packages of 40000 KB need twice that on a volume: 79 MB, shown as 79.00.
    WriteFile(kPatch + "/VERSION", Version(4, 1, 3100, "tarv_x86_ts410", 100000, 40000));
    // 80000 KB is 78.125 MB, and the message gives the next whole megabyte. The volume of 64 MB is
    // too small for it.
    EXPECT_EQ(Run(), UPDT_ERR_SPACE);
    EXPECT_EQ(Message(), "extramsg=\"Insufficient capacity for update. Please make sure the volume has at least "
                         "79.00 MB available.\"\n");
    EXPECT_TRUE(tarvtest::SyslogContains("[CheckPackageSize] Find [1] internal volume, external volume count= [0]"));
}

TEST_F(Analyze, AnyInternalVolumeWithRoomWillDoAndExternalOnesDoNotCount)
{
    WriteFile(kPatch + "/VERSION", Version(4, 1, 3100, "tarv_x86_ts410", 100000, 40000));
    // /volume1 stays mounted and is still too small. The 128 MB here cover the 79 MB needed, and
    // one such volume is enough.
    MountVolume("/volume2", "128m");
    EXPECT_EQ(Run(), 0);
    umount("/volume2");

    // Only external volumes mounted: nothing to check.
    umount("/volume1");
    // The patch still asks for 40000 KB of packages, far more than this 1 MB volume holds, so the
    // 0 shows that its size is not held against the patch.
    MountVolume("/volumeUSB1", "1m");
    EXPECT_EQ(Run(), 0);
}

// The count line is written whenever an internal volume was looked at, also when one had
// room; the external count is the one reached when the walk stopped.
TEST_F(Analyze, CountLineOnceAnInternalVolumeWasLookedAt)
{
    // The first number in the line counts the mounted volumes of both kinds, despite its wording:
    // one internal and one external volume give 2. The second is 0 if the walk ends at /volume1
    // before it reaches the external one, and 1 if the external one comes first.
    const std::string line = "[CheckPackageSize] Find [";
    struct Case {
        const char *what;
        // A vector keeps the order given. A sorted map would put /volume2 before /volumeUSB1 and
        // so undo the row with the external volume first.
        std::vector<std::pair<std::string, std::string>> mounts;  // in mount order
        const char *logged;                                       // nullptr: no count line
    } cases[] = {
        {"one internal volume with room", {{"/volume1", "64m"}}, "1] internal volume, external volume count= [0]"},
        {"stops at the internal volume with room",
         {{"/volume1", "64m"}, {"/volumeUSB1", "1m"}},
         "2] internal volume, external volume count= [0]"},
        {"external before internal",
         {{"/volumeUSB1", "1m"}, {"/volume2", "64m"}},
         "2] internal volume, external volume count= [1]"},
        {"external only", {{"/volumeUSB1", "1m"}}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *m : {"/volume1", "/volume2", "/volumeUSB1"})
            umount(m);
        for (const auto &[path, size] : c.mounts)
            MountVolume(path, size);
        // Without this, the count line of an earlier row would still be found in the "external
        // only" row, which expects none.
        tarvtest::SyslogClear();
        EXPECT_EQ(Run(), 0);
        EXPECT_TRUE(tarvtest::SyslogContains("CheckPackageSize, err=0"));
        if (c.logged != nullptr) {
            EXPECT_TRUE(tarvtest::SyslogContains(line + c.logged));
        } else {
            // Looks for the bare beginning of the line, so a count line with other numbers fails
            // the test too.
            EXPECT_FALSE(tarvtest::SyslogContains(line));
        }
    }
}

TEST_F(Analyze, LegacyDisksWithoutRaidAreMeasuredFromThePartitionTable)
{
    WriteFile("/etc.defaults/tarvinfo.conf", "unique=\"tarv_x86_ts410\"\nsupportraid=\"no\"\n");
    // Partition 1 of 273042 sectors after a partition 3 beyond the fixed layout: the
    // resizeable system partition of 361431 KB.
    auto sfdisk = tarvtest::InstallStandIn("/sbin/sfdisk");
    // Answers by the third argument, for partitions 1 and 3. For other partitions it prints
    // nothing and still succeeds.
    sfdisk.Script("case \"$3\" in -N1) echo '/dev/hda1 63 273104 273042 83 Linux';;"
                  " -N3) echo '/dev/hda3 1400000 2299999 900000 83 Linux';; esac\n"
                  "exit 0");
    // Exactly at the limit: 351191 KB plus the margin of 10240 KB is 361431 KB. That would not fit
    // the 204800 KB of /dev/md0, so passing also shows that the partition table was used. One KB
    // more, below, needs 361432 and is refused.
    WriteFile(kPatch + "/VERSION", Version(4, 1, 3100, "tarv_x86_ts410", 361431 - 10240));
    EXPECT_EQ(Run(), 0);
    WriteFile(kPatch + "/VERSION", Version(4, 1, 3100, "tarv_x86_ts410", 361431 - 10240 + 1));
    EXPECT_EQ(Run(), UPDT_ERR_SPACE);
    EXPECT_TRUE(tarvtest::SyslogContains("System Partition is not sufficient. (361431 < 361432)"));
}

TEST(MountRoot, MountsOnceAndQuotesItsPaths)
{
    tarvtest::LoopDevice disk(32 << 20, "/dev/md0");
    disk.Format("ext4");
    EXPECT_EQ(UPDTMountRoot("/dev/md0", UPDT_ROOT_MOUNT), 0);
    // The second call finds the mount in place, reports success and logs it.
    EXPECT_EQ(UPDTMountRoot("/dev/md0", UPDT_ROOT_MOUNT), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("already mounted. dev=/dev/md0, path=/tmpRoot"));
    UPDTUmount(UPDT_ROOT_MOUNT);
    // A shell given this name without quotes would run the touch after the semicolon. The file
    // checked next must therefore not exist.
    EXPECT_NE(UPDTMountRoot("/dev/md0; touch /tmp/pwned", UPDT_ROOT_MOUNT), 0);
    EXPECT_FALSE(tarvtest::Exists("/tmp/pwned"));
}

TEST(DiskCheck, ChecksThePatchAgainstTheSystemOnTheDisk)
{
    InstallKeyReader();
    WriteFile("/etc.defaults/tarvinfo.conf", "unique=\"tarv_x86_ts410\"\nsupportraid=\"yes\"\n");
    tarvtest::LoopDevice disk(32 << 20, "/dev/md0");
    disk.Format("ext4");
    WriteFile("/tmp/patch/VERSION", Version(4, 1, 3000));

    // Outside the installer the mode is refused.
    WriteFile("/initrd", "");
    EXPECT_EQ(UPDTDiskCheck("/tmp/patch", 0), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameters: is network install: 0"));

    // A disk with no system on it accepts anything.
    EXPECT_EQ(UPDTDiskCheck("/tmp/patch", 1), 0);

    // The disk's own system: equal builds pass, older patches do not.
    ASSERT_EQ(UPDTMountRoot("/dev/md0", UPDT_ROOT_MOUNT), 0);
    WriteFile(std::string(UPDT_ROOT_MOUNT) + "/etc.defaults/VERSION", Version(4, 1, 3000));
    WriteFile(std::string(UPDT_ROOT_MOUNT) + "/etc.defaults/tarvinfo.conf", "unique=\"tarv_x86_ts410\"\n");
    // Unmounted again, so the check has to mount the partition itself to find the files.
    UPDTUmount(UPDT_ROOT_MOUNT);
    // Both builds are 3000. UPDTAnalyzePatch refuses that with UPDT_ERR_BUILD, the disk check lets
    // it pass.
    EXPECT_EQ(UPDTDiskCheck("/tmp/patch", 1), 0);
    WriteFile("/tmp/patch/VERSION", Version(4, 1, 2900));
    EXPECT_EQ(UPDTDiskCheck("/tmp/patch", 1), UPDT_ERR_BUILD);
    EXPECT_FALSE(tarvtest::SyslogContains("fail to mount root partition"));

    // The real program: -d in the installer (no "/initrd").
    tarvtest::RemoveAll("/initrd");
    auto r = tarvtest::Run({UPDATER_BIN, "-d", "/tmp/patch"});
    // The patch is still build 2900 against 3000 on the disk, and the program hands the code on as
    // its exit status.
    EXPECT_EQ(r.status, UPDT_ERR_BUILD);
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE), "A:0:      ");
}
