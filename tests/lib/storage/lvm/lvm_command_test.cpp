/*
 * Runs the library calls that create, expand, remove, scan and sweep LVM objects against real LVM
 * metadata on loop devices. Tests lay out their arrays and groups through LvmArrays, make the
 * library calls, then ask the LVM tools, the file system or the system log what came of them.
 * Where a real tool cannot play the part, a recording program takes its place and the calls it
 * received are compared. The base fixture prepares configuration and log; the derived ones must
 * run its SetUp first and then add recorded unmounting or a disk layout.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "lvm_fixture.h"
#include "tarv/lvm.h"
#include "tarv_test.h"

namespace {

using lvmtest::LvmArrays;
using lvmtest::MustRun;
using Argv = std::vector<std::string>;

const char kUuid1[] = "Vol001-aaaa-bbbb-cccc-dddd-eeee-ffff01";
const char kUuid2[] = "Vol002-aaaa-bbbb-cccc-dddd-eeee-ffff02";

// The tool's answer, or "" when it fails (an object that is gone).
std::string Report(const Argv &argv)
{
    // A tool that fails and a tool that prints nothing both give "", so a caller cannot tell them
    // apart. LvmArrays::Report differs here: it throws when the tool fails.
    const tarvtest::RunResult r = tarvtest::Run(argv);
    if (r.status != 0)
        return "";
    std::string out = r.out;
    const size_t b = out.find_first_not_of(" \t\n");
    const size_t e = out.find_last_not_of(" \t\n");
    // For "  24.00\n" b is 2 and e is 6, so five characters from index 2 give "24.00". Blank
    // output leaves b at npos, a start for which substr would throw.
    return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

// Goes by the exit status of the real tool, so a test that replaces /sbin/vgs or /sbin/pvs can no
// longer rely on these two helpers.
bool VGExists(const std::string &vg) { return tarvtest::Run({"/sbin/vgs", vg}).status == 0; }
bool PVExists(const std::string &pv) { return tarvtest::Run({"/sbin/pvs", pv}).status == 0; }

// Drops argv[0], the program itself, so that expected calls list arguments only. A recorded call
// must have at least that entry, or begin() + 1 would pass the end.
std::vector<Argv> Calls(const tarvtest::StandIn &s)
{
    std::vector<Argv> out;
    for (const tarvtest::StandInCall &c : s.Calls())
        out.emplace_back(c.argv.begin() + 1, c.argv.end());
    return out;
}

// A device made read-only for one test: the flag stays with the loop device after it is
// detached, so it is cleared again before the device goes.
class ReadOnly {
public:
    // When blockdev fails, MustRun throws out of the constructor, so a test cannot go on with a
    // device that is still writable.
    explicit ReadOnly(std::string dev) : dev_(std::move(dev)) { MustRun({"/usr/sbin/blockdev", "--setro", dev_}); }
    // Uses Run and not MustRun, because an exception leaving a destructor would end the whole test
    // program.
    ~ReadOnly() { tarvtest::Run({"/usr/sbin/blockdev", "--setrw", dev_}); }
    // A copy would clear the flag at the end of its own scope, while the first object still counts
    // on it.
    ReadOnly(const ReadOnly &) = delete;
    ReadOnly &operator=(const ReadOnly &) = delete;

private:
    std::string dev_;
};

// The tools work on the metadata only: this kernel has no device-mapper to activate into.
class LvmCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::WriteFile("/etc/lvm/lvm.conf", "global {\n\tactivation = 0\n}\n");
        // On a "no" from this program the library reports no LVM support and lists no groups, as
        // lvm_query_test.cpp shows.
        tarvtest::InstallStandIn("/bin/get_key_value", "yes\n");
        // Messages left from earlier would otherwise satisfy the SyslogContains checks.
        tarvtest::SyslogClear();
    }
    // Name all of a test's arrays in one call: building LvmArrays removes every block node in /dev
    // but its own aliases, so a second call would take away the nodes of the first.
    void Arrays(const std::vector<std::string> &aliases)
    {
        arrays_ = std::make_unique<LvmArrays>(aliases);
    }
    // Destroyed with the fixture, after the locals of the test body, so a ReadOnly in a test still
    // finds its device when it clears the flag.
    std::unique_ptr<LvmArrays> arrays_;
};

TEST_F(LvmCommands, PhysicalVolumesAndGroups)
{
    Arrays({"/dev/md2", "/dev/md3"});
    ASSERT_EQ(TARVLVMPVCreate("/dev/md2"), 0);
    // The tool rounds the area up to the data alignment (1 MiB here, which leaves 1020 KiB).
    EXPECT_GE(std::stod(Report({"/sbin/pvs", "--noheadings", "--units", "k", "--nosuffix", "-o", "pv_mda_size",
                                "/dev/md2"})),
              512.0);

    LvmArrays::CreateVG("vg1", {"/dev/md2"});
    ASSERT_EQ(TARVLVMVGExpand("/dev/vg1", "/dev/md3"), 0);
    EXPECT_EQ(Report({"/sbin/vgs", "--noheadings", "-o", "pv_count", "vg1"}), "2");
    EXPECT_EQ(TARVLVMVGExpand("/dev/vg1", "/dev/md3"), -1);  // already in it
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to do '/sbin/vgextend /dev/vg1 /dev/md3 > /dev/null 2>&1'"));
    EXPECT_EQ(TARVLVMPVCreate(nullptr), -1);
}

TEST_F(LvmCommands, ExpandAVolumeBySizeOrOverTheWholeGroup)
{
    Arrays({"/dev/md2"});
    LvmArrays::CreateVG("vg1", {"/dev/md2"});
    // Two extents of 4 MiB make the 8 MiB volume from which the first expansion starts.
    LvmArrays::AddLVs("vg1", {{"volume_1", kUuid1, 0, 0, 2}});
    const Argv size = {"/sbin/lvs", "--noheadings", "--units", "m", "--nosuffix", "-o", "lv_size", "vg1/volume_1"};

    // The size is the new total in MiB, not an increase: 8 MiB becomes 24 MiB, six of the group's
    // seven extents.
    ASSERT_EQ(TARVLVMLVExpand("/dev/vg1", "volume_1", 24), 0);
    EXPECT_EQ(Report(size), "24.00");
    const std::string first = tarvtest::ReadFile("/var/log/lv_log_expand");
    EXPECT_NE(first.find("from 8.00 MiB"), std::string::npos) << first;

    // Size 0 takes whatever is free. The one extent left, 4 MiB, brings the volume to 28 MiB and
    // the free count to 0.
    ASSERT_EQ(TARVLVMLVExpand("/dev/vg1", "volume_1", 0), 0);
    EXPECT_EQ(Report({"/sbin/vgs", "--noheadings", "-o", "vg_free_count", "vg1"}), "0");
    const std::string second = tarvtest::ReadFile("/var/log/lv_log_expand");
    // Each run replaces the log; appended output would still hold the line of the first run.
    EXPECT_EQ(second.find("from 8.00 MiB"), std::string::npos) << second;
    EXPECT_NE(second.find("from 24.00 MiB"), std::string::npos) << second;

    // No room left: the tool fails, and the call with it.
    EXPECT_EQ(TARVLVMLVExpand("/dev/vg1", "volume_1", 4096), -1);
    // A command longer than the platform's buffer runs nothing.
    const std::string longName(120, 'v');
    EXPECT_EQ(TARVLVMLVExpand("/dev/vg1", longName.c_str(), 24), -1);
    // Neither refused call changed the volume, which is still seven extents of 4 MiB.
    EXPECT_EQ(Report(size), "28.00");
}

TEST_F(LvmCommands, RemoveVolumesAndGroups)
{
    Arrays({"/dev/md2"});
    LvmArrays::CreateVG("vg1", {"/dev/md2"});
    LvmArrays::AddLVs("vg1", {{"volume_1", kUuid1, 0, 0, 2}});
    // With activation off LVM makes no nodes, so the group's directory is put there by hand for
    // the removal to clear away.
    tarvtest::MakeDirs("/dev/vg1");
    tarvtest::WriteFile("/dev/vg1/volume_1", "");

    EXPECT_EQ(TARVLVMLVRemove("/dev/vg1", "nosuch"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to lvremove /dev/vg1/nosuch"));

    // Only the exact form of a group's path reaches the tools and "rm -rf".
    tarvtest::MakeDirs("/tmp/x");
    tarvtest::WriteFile("/tmp/x/keep", "keep");
    // In turn: another device type, a blank that a shell would split into two paths, a climb out
    // of the group's directory, a leading zero that reads as number 1, and a trailing slash. vg1
    // exists, so a loose match on some of these would remove it.
    for (const char *bad : {"/dev/md2", "/dev/vg1 /tmp/x", "/dev/vg1/../x", "/dev/vg01", "/dev/vg1/"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(TARVLVMVGRemove(bad), -1);
    }
    EXPECT_EQ(TARVLVMVGRemove(nullptr), -1);
    EXPECT_TRUE(VGExists("vg1"));
    EXPECT_TRUE(tarvtest::Exists("/tmp/x/keep"));

    ASSERT_EQ(TARVLVMVGRemove("/dev/vg1"), 0);
    EXPECT_FALSE(VGExists("vg1"));
    EXPECT_FALSE(tarvtest::Exists("/dev/vg1"));
    // Removing the group leaves its array a physical volume, the state from which the read-only
    // case below starts.
    EXPECT_TRUE(PVExists("/dev/md2"));
    EXPECT_EQ(TARVLVMVGRemove("/dev/vg1"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to vgremove '/dev/vg1'"));

    // A physical volume that cannot be written stays.
    ReadOnly ro("/dev/md2");
    EXPECT_EQ(TARVLVMPVRemove("/dev/md2"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to pvremove '/dev/md2'"));
    EXPECT_TRUE(PVExists("/dev/md2"));
}

TEST_F(LvmCommands, PvscanAndItsRawStatus)
{
    Arrays({"/dev/md2"});
    EXPECT_EQ(TARVLVMPvscan(), 0);
    tarvtest::InstallStandIn("/sbin/lvm", "", 3);
    EXPECT_EQ(TARVLVMPvscan(), -1);
    // 768 is the raw wait status of exit code 3, that is 3 << 8.
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to '/sbin/lvm pvscan > /dev/null 2>&1', errno=[768]"));
}

TEST_F(LvmCommands, RemoveDevTakesOnlyTheGroupsOwnNodes)
{
    tarvtest::StandIn dmsetup = tarvtest::InstallStandIn("/sbin/dmsetup");
    tarvtest::MakeDirs("/dev/mapper");
    // "vg1" is also the start of "vg10", so a match on the bare group name would take both nodes;
    // the dash after the name tells them apart.
    for (const char *n : {"vg1-volume_1", "vg10-volume_1", "control"})
        tarvtest::WriteFile(std::string("/dev/mapper/") + n, "");
    tarvtest::MakeDirs("/dev/vg1");
    tarvtest::MakeDirs("/dev/vg10");

    TARVLVMRemoveDev("/dev/vg1");
    EXPECT_EQ(Calls(dmsetup), (std::vector<Argv>{{"remove", "vg1-volume_1"}}));
    EXPECT_FALSE(tarvtest::Exists("/dev/mapper/vg1-volume_1"));
    EXPECT_TRUE(tarvtest::Exists("/dev/mapper/vg10-volume_1"));
    EXPECT_TRUE(tarvtest::Exists("/dev/mapper/control"));
    EXPECT_FALSE(tarvtest::Exists("/dev/vg1"));
    EXPECT_TRUE(tarvtest::Exists("/dev/vg10"));

    TARVLVMRemoveDev("/dev/vgX");
    TARVLVMRemoveDev("/dev/vg10/../../tmp");
    TARVLVMRemoveDev(nullptr);
    EXPECT_EQ(Calls(dmsetup).size(), 1u);
    EXPECT_TRUE(tarvtest::Exists("/dev/vg10"));
}

TEST_F(LvmCommands, RemoveGoesOnWithThePhysicalVolumesOfAGroupThatIsGone)
{
    Arrays({"/dev/md2", "/dev/md3"});
    // Both arrays are bare physical volumes and vg5 is never created, so the group step has to
    // fail.
    LvmArrays::CreatePVs({"/dev/md2", "/dev/md3"});
    TLIBSZLIST *pvs = TLIBCSzListAlloc(256);
    TLIBCSzListPush(&pvs, "/dev/md2");
    // The failed group removal is logged but does not make the result -1. The list alone decides
    // which arrays are cleared, so md3 stays.
    EXPECT_EQ(TARVLVMRemove("/dev/vg5", pvs), 0);
    TLIBCSzListFree(pvs);
    EXPECT_TRUE(tarvtest::SyslogContains("failed to remove VG /dev/vg5"));
    EXPECT_FALSE(PVExists("/dev/md2"));
    EXPECT_TRUE(PVExists("/dev/md3"));
    EXPECT_EQ(TARVLVMRemove(nullptr, nullptr), -1);
}

class LvmRmLvpath : public LvmCommands {
protected:
    void SetUp() override
    {
        LvmCommands::SetUp();
        // util-linux's umount has no "-k": the stand-in records the call and unmounts
        // with a saved copy of the real program ("/bin" is "/usr/bin" here).
        tarvtest::WriteFile("/tmp/umount.real", tarvtest::ReadFile("/usr/bin/umount"), 0755);
        // The copy has to be made before this line: afterwards /usr/bin/umount is the recording
        // script, and a copy of that would call itself.
        umount_ = tarvtest::InstallStandIn("/bin/umount");
        // The empty loop leaves the final argument in "last": for "-f -k /volume1.snap_1" that is
        // the directory, so the real program never sees "-k". Its exit status is handed on to the
        // library.
        umount_.Script("for last; do :; done; /tmp/umount.real \"$last\"; exit $?");
    }
    void TearDown() override
    {
        // Results are ignored because a test may have mounted neither directory, or the library
        // may have unmounted one already. MNT_DETACH detaches a mount even while it is busy.
        for (const char *dir : {"/volume1.snap_1", "/volume1"})
            umount2(dir, MNT_DETACH);
    }
    // tmpfs needs no device and ignores its source, yet /proc/mounts shows that string, so a
    // volume without a node can still appear as mounted.
    static void MountAs(const std::string &source, const std::string &dir)
    {
        tarvtest::MakeDirs(dir);
        if (mount(source.c_str(), dir.c_str(), "tmpfs", 0, nullptr) != 0)
            throw std::runtime_error("mount " + dir + ": " + strerror(errno));
    }
    tarvtest::StandIn umount_{""};
};

TEST_F(LvmRmLvpath, APhysicalVolumeWithoutAVolumeIsLeftAlone)
{
    Arrays({"/dev/md2"});
    LvmArrays::CreateVG("vg1", {"/dev/md2"});
    EXPECT_EQ(TARVLVMRmLvpath("/dev/md2"), 0);
    EXPECT_TRUE(umount_.Calls().empty());
    EXPECT_TRUE(VGExists("vg1"));
    EXPECT_TRUE(PVExists("/dev/md2"));
    EXPECT_EQ(TARVLVMRmLvpath(nullptr), -1);
}

TEST_F(LvmRmLvpath, SnapshotsUnmountedThenEverythingOnThePhysicalVolumeRemoved)
{
    Arrays({"/dev/md2"});
    LvmArrays::CreateVG("vg1", {"/dev/md2"});
    // volume_1 takes extents 0 and 1 and volume_1s1 takes extent 2, so the two ranges do not
    // overlap.
    LvmArrays::AddLVs("vg1", {{"volume_1", kUuid1, 0, 0, 2}, {"volume_1s1", kUuid2, 0, 2, 1}});
    MountAs("/dev/vg1/volume_1s1", "/volume1.snap_1");
    MountAs("/dev/vg1/volume_1", "/volume1");

    EXPECT_EQ(TARVLVMRmLvpath("/dev/md2"), 0);
    EXPECT_EQ(Calls(umount_), (std::vector<Argv>{{"-f", "-k", "/volume1.snap_1"}}));
    EXPECT_FALSE(tarvtest::Exists("/volume1.snap_1"));
    EXPECT_FALSE(VGExists("vg1"));
    EXPECT_FALSE(PVExists("/dev/md2"));
    EXPECT_EQ(Report({"/sbin/lvs", "--noheadings", "-o", "lv_name"}), "");
    // The volume's own mount is its callers' to undo.
    EXPECT_NE(tarvtest::ReadFile("/proc/mounts").find(" /volume1 tmpfs "), std::string::npos);
}

class LvmPVRemoveAll : public LvmCommands {
protected:
    // Counting sda as bit 0, sdc is bit 2, inside 0x3f, and sdq is bit 16, the one bit set in
    // 0x10000.
    void SetUp() override
    {
        LvmCommands::SetUp();
        // sdc internal, sdq on a USB port.
        disktest::WriteDefaults("unique=\"tarvonix_test\"\nusbportcfg=\"0x10000\"\nesataportcfg=\"0x0\"\n"
                                "internalportcfg=\"0x3f\"\ncacheportcfg=\"0x0\"\n");
        eboxtest::MountScsiHostTree();
        Arrays({"/dev/sdc3", "/dev/sdq1", "/dev/md4"});
        LvmArrays::CreateVG("vg1", {"/dev/sdc3"});
        LvmArrays::CreateVG("vg7", {"/dev/sdq1"});
        LvmArrays::CreateVG("vg2", {"/dev/md4"});
    }
};

TEST_F(LvmPVRemoveAll, SweepsOnlyTheAppliancesOwnDisks)
{
    EXPECT_EQ(TARVLVMPVRemoveAll(), 0);
    EXPECT_FALSE(VGExists("vg1"));
    EXPECT_FALSE(PVExists("/dev/sdc3"));
    // A user's disk on a USB port keeps its group; an array is no disk of this sweep.
    EXPECT_TRUE(VGExists("vg7"));
    EXPECT_TRUE(PVExists("/dev/sdq1"));
    EXPECT_TRUE(VGExists("vg2"));
    EXPECT_TRUE(PVExists("/dev/md4"));
}

TEST_F(LvmPVRemoveAll, AVolumeThatCannotBeRemovedEndsTheSweep)
{
    // The flag is set only now because the fixture had to write vg1 to this device first. The
    // sweep still returns 0, so its result alone does not tell that every volume went.
    ReadOnly ro("/dev/sdc3");
    EXPECT_EQ(TARVLVMPVRemoveAll(), 0);
    EXPECT_TRUE(PVExists("/dev/sdc3"));
}

TEST_F(LvmPVRemoveAll, AToolThatLiesCannotKeepTheSweepGoing)
{
    // pvremove says it removed the volume and leaves it: the passes stop all the same.
    tarvtest::StandIn pvremove = tarvtest::InstallStandIn("/sbin/pvremove");
    // With vgremove replaced too, vg1 stays in place. sdc3 is the only volume the sweep acts on,
    // so each pass makes one pvremove call and the calls count the passes.
    tarvtest::InstallStandIn("/sbin/vgremove");
    EXPECT_EQ(TARVLVMPVRemoveAll(), 0);
    EXPECT_EQ(pvremove.Calls().size(), 4u);  // three volumes listed: four passes at most
    EXPECT_TRUE(PVExists("/dev/sdc3"));
}

}  // namespace
