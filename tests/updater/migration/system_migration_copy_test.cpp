// The system partition is a real ext4 loop device under the system device's name on a
// model without RAID support ("/dev/sda1").
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tarv/system.h"
#include "tarv_test.h"
#include "updater/updater.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// kCheck is a mount point of the tests' own, apart from the /tmpRoot that the copy uses, so a
// leftover mount at /tmpRoot can only come from the copy.
const std::string kPatch = "/volume1/upd@te";
const std::string kCheck = "/mnt/sysroot";

std::set<std::string> Entries(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename());
    return names;
}

bool IsMountPoint(const std::string &path)
{
    // The blanks on both sides match a whole field of the mount table, so an entry for
    // "/tmpRoot/sub" does not count as "/tmpRoot".
    return tarvtest::ReadFile("/proc/self/mounts").find(" " + path + " ") != std::string::npos;
}

class SystemMigrationCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile("/etc.defaults/tarvinfo.conf", "unique=\"tarv_x86_ts410\"\n");
        disk = std::make_unique<tarvtest::LoopDevice>(32 << 20, "/dev/sda1");
        disk->Format("ext4");
        // Each file holds its own name, so a copy stored under the wrong name shows up when the
        // contents are compared.
        for (const auto &name : Table())
            WriteFile(kPatch + "/" + name, "patch file " + name);
        UPDTRunInit(&run);
        snprintf(run.szPatchDir, sizeof(run.szPatchDir), "%s", kPatch.c_str());
        ASSERT_EQ(chdir("/"), 0);
        tarvtest::MakeDirs(kCheck);
    }
    void TearDown() override
    {
        // Results are ignored because either path may not be mounted by now. Both must be let go
        // here, since the loop device is destroyed with the fixture, after TearDown.
        umount(kCheck.c_str());
        umount("/tmpRoot");
    }

    UPDT_RUN run;

    static std::vector<std::string> Table()
    {
        // One flat buffer of fixed-size slots: name i starts at i *
        // TARV_SYSTEM_PATCH_FILE_NAME_SIZE and ends at its NUL.
        char slots[TARV_SYSTEM_PATCH_FILE_COUNT * TARV_SYSTEM_PATCH_FILE_NAME_SIZE];
        int count = 0;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a vector.
        EXPECT_EQ(TARVSystemPatchFileGet(slots, sizeof(slots), &count), 0);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.emplace_back(slots + i * TARV_SYSTEM_PATCH_FILE_NAME_SIZE);
        return names;
    }
    // Looks at the partition after the copy, which leaves it unmounted.
    void Mount() { ASSERT_EQ(mount(disk->path().c_str(), kCheck.c_str(), "ext4", 0, nullptr), 0); }
    // A failed ASSERT in Mount or Unmount leaves only the helper; the calling test runs on.
    void Unmount() { ASSERT_EQ(umount(kCheck.c_str()), 0); }

    std::unique_ptr<tarvtest::LoopDevice> disk;
};

TEST_F(SystemMigrationCopy, KeepsThePatchFilesOnTheSystemPartition)
{
    Mount();
    // A name outside the table; the comparison of whole sets below fails if it survives the copy.
    WriteFile(kCheck + "/.tarv/patch/stale.bin", "from an earlier update");
    Unmount();

    tarvtest::SyslogClear();
    UPDTSystemMigrationCopy(&run);
    EXPECT_FALSE(IsMountPoint("/tmpRoot"));
    EXPECT_TRUE(tarvtest::SyslogContains("successfully backup image for System Migration in path (/tmpRoot/.tarv/patch)."));

    Mount();
    auto table = Table();
    EXPECT_EQ(Entries(kCheck + "/.tarv/patch"), std::set<std::string>(table.begin(), table.end()));
    for (const auto &name : table)
        EXPECT_EQ(ReadFile(kCheck + "/.tarv/patch/" + name), "patch file " + name);
}

TEST_F(SystemMigrationCopy, MissingFileEndsTheCopyThere)
{
    unlink((kPatch + "/afulnx_64").c_str());
    tarvtest::SyslogClear();
    UPDTSystemMigrationCopy(&run);
    EXPECT_TRUE(tarvtest::SyslogContains("can't stat file " + kPatch + "/afulnx_64"));
    EXPECT_TRUE(tarvtest::SyslogContains("fail to backup image files. file(" + kPatch +
                                         "/afulnx_64), to path(/tmpRoot/.tarv/patch), WEXITSTATUS()=1"));
    EXPECT_TRUE(tarvtest::SyslogContains("fail to back up image to /tmpRoot/.tarv/patch"));
    EXPECT_FALSE(IsMountPoint("/tmpRoot"));

    Mount();
    // Files copied before the gap stay on the partition; the set fails if any later one was copied
    // too.
    EXPECT_EQ(Entries(kCheck + "/.tarv/patch"),
              (std::set<std::string>{"zImage", "rd.gz", "grub_cksum.tarv", "updater", "VERSION", "bios.ROM"}));
}

TEST_F(SystemMigrationCopy, TooLittleRoomCopiesNothing)
{
    Mount();
    WriteFile(kCheck + "/.tarv/patch/zImage", "old copy");
    struct statfs fs {};
    ASSERT_EQ(statfs(kCheck.c_str(), &fs), 0);
    // Taken while the old copy is still there. That copy is only 8 bytes, so deleting it cannot
    // make room for a file 1 MiB larger than this figure.
    unsigned long long avail = static_cast<unsigned long long>(fs.f_bavail) * fs.f_bsize;
    Unmount();
    // One patch file larger than all the room there is.
    WriteFile(kPatch + "/zImage", std::string(avail + (1 << 20), 'k'));

    tarvtest::SyslogClear();
    UPDTSystemMigrationCopy(&run);
    EXPECT_TRUE(tarvtest::SyslogContains("not enough space."));
    EXPECT_FALSE(IsMountPoint("/tmpRoot"));

    Mount();
    EXPECT_FALSE(Exists(kCheck + "/.tarv/patch")) << "the old copy goes, no new one is started";
    // Free blocks must remain, which would not hold if a partial copy had filled the partition.
    ASSERT_EQ(statfs(kCheck.c_str(), &fs), 0);
    EXPECT_GT(fs.f_bavail, 0u);
}

TEST_F(SystemMigrationCopy, NoSystemPartitionOnlyLogs)
{
    // Destroying the device early leaves the patch files in place, so mounting is the step that
    // fails.
    disk.reset();
    tarvtest::SyslogClear();
    UPDTSystemMigrationCopy(&run);
    EXPECT_TRUE(tarvtest::SyslogContains("fail to mount root partition at /tmpRoot"));
}

}  // namespace
