// The BIOS flash as part of a whole group update by the real updater program, on a real
// boot partition, with a stand-in flash tool in the patch directory.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../shims/sleep_record.h"
#include "tarv/boot.h"
#include "tarv_test.h"
#include "updater/updater.h"

using tarvtest::ManifestLine;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

const std::string kPatch = "/volume1/upd@te";

// Joins the logged messages into one text, shown when a run ends with an unexpected status.
std::string Syslog()
{
    std::string all;
    for (const auto &m : tarvtest::SyslogMessages())
        all += m + "\n";
    return all;
}

class BiosUpdateRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile("/initrd", "");
        tarvtest::InstallCksumTool();
        WriteFile(TARV_BOOT_INSTALL_FLAG, "0");
        boot = std::make_unique<tarvtest::LoopDevice>(16 << 20, TARV_BOOT_DEVICE);
        boot->Format("ext2");

        const std::string version = "majorversion=\"4\"\nminorversion=\"1\"\nbuildphase=\"0\"\nbuildnumber=\"3100\"\n"
                                    "unique=\"tarv_x86_ts410\"\nextractsize=100\npackageextractsize=10\n"
                                    "indexdbextractsize=10\n";
        // System and patch get the same version text; a group update goes ahead with equal builds.
        WriteFile("/etc.defaults/VERSION", version);
        WriteFile("/etc.defaults/tarvinfo.conf", "unique=\"tarv_x86_ts410\"\n");
        WriteFile(kPatch + "/VERSION", version);
        for (const char *name : {"zImage", "rd.gz", "grub_cksum.tarv"})
            WriteFile(kPatch + "/" + name, std::string("new ") + name);
        std::string manifest;
        for (const char *name : {"VERSION", "grub_cksum.tarv", "rd.gz", "zImage"})
            manifest += ManifestLine(kPatch, name);
        // Written last, since its lines are made from the files in the patch directory. The BIOS
        // files added below are not listed in it.
        WriteFile(kPatch + "/checksum.tarv", manifest);

        // The BIOS files, with a module for whatever kernel runs the test.
        for (const char *name : {"bios.ROM", "amifldrv_mod64_2_6_32.o", "amifldrv_mod64_3_2_11.o", "amifldrv_mod64.o",
                                 "amifldrv_mod32.o"})
            WriteFile(kPatch + "/" + name, name);
        // Both tools are installed because the kernel of the test machine decides which one runs.
        for (const char *name : {"afulnx_64", "afulnx_32"}) {
            tarvtest::StandIn tool = tarvtest::InstallStandIn(kPatch + "/" + name);
            // The board reports 11 and the image 12, so a flash is due in every run. The flash
            // takes its exit status from /tmp/flash-status, which a test has to write first. The
            // pattern "/s " ends in a space because $2 is empty there.
            tool.Script(R"(case "$1 $2" in
"/s ") echo "ROM ID of current system : 1AAAA11";;
"bios.ROM /u") echo "ROM ID in file : 1AAAA12";;
"bios.ROM /p") exit $(cat /tmp/flash-status);;
esac)");
            tools.push_back(tool);
        }
    }

    // A run whose pauses pass at once and are recorded (sleeprecord::Pauses).
    tarvtest::RunResult RunGroupUpdate()
    {
        tarvtest::RunOptions opts;
        opts.argv0 = kPatch + "/updater";
#ifdef TARV_SANITIZED
        // The preloaded shim comes ahead of the AddressSanitizer runtime, which would otherwise
        // refuse to start in that order.
        opts.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
        sleeprecord::Preload(opts);
        return tarvtest::Run({UPDATER_BIN, "-g"}, opts);
    }

    // Lists the calls tool by tool, not by time. As a run uses one of the two tools, the result is
    // still in call order.
    std::vector<std::string> FlashCalls()
    {
        std::vector<std::string> calls;
        for (const auto &tool : tools)
            for (const auto &line : tool.CommandLines())
                calls.push_back(line);
        return calls;
    }

    std::unique_ptr<tarvtest::LoopDevice> boot;
    std::vector<tarvtest::StandIn> tools;
};

TEST_F(BiosUpdateRun, NewerBiosIsFlashedAfterTheBootImages)
{
    WriteFile("/tmp/flash-status", "0");
    tarvtest::RunResult r = RunGroupUpdate();
    // The updater pauses after a flash with its record at P 90, long enough to be seen.
    EXPECT_EQ(sleeprecord::Pauses(),
              (std::vector<sleeprecord::Pause>{sleeprecord::kRemountPause, sleeprecord::kBiosPause}));
    EXPECT_EQ(r.status, 0) << Syslog();
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE).substr(0, 4), "R:0:");
    // First the board's ID, then the image's, then a single flash, as its status is 0.
    EXPECT_EQ(FlashCalls(), (std::vector<std::string>{"/s", "bios.ROM /u", "bios.ROM /p /b /n /c /x /Q"}));
    EXPECT_TRUE(tarvtest::SyslogContains("BIOS upgrade finished!"));
}

TEST_F(BiosUpdateRun, FailedFlashFailsTheUpdate)
{
    WriteFile("/tmp/flash-status", "1");
    tarvtest::RunResult r = RunGroupUpdate();
    // The exit status is the error code without its sign; the progress record below keeps the
    // sign, as -21.
    EXPECT_EQ(r.status, 21) << Syslog();
    EXPECT_EQ(ReadFile(UPDT_PROGRESS_FILE).substr(0, 6), "P:-21:");
    // Two ID queries and three attempts to flash.
    EXPECT_EQ(FlashCalls().size(), 5u);
    EXPECT_EQ(sleeprecord::Pauses(), std::vector<sleeprecord::Pause>{sleeprecord::kRemountPause})
        << "no pause after a failed flash";
    EXPECT_TRUE(tarvtest::SyslogContains("fail to upgrade BIOS"));
}

}  // namespace
