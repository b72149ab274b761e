// The BIOS upgrade with a stand-in for the vendor's flash tool in the patch directory.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tarv/platform.h"
#include "tarv_test.h"
#include "updater/updater.h"

using tarvtest::Exists;
using tarvtest::StandIn;
using tarvtest::WriteFile;

namespace {

const std::string kPatch = "/volume1/upd@te";

// Globals, because the platform hook is a plain function pointer and cannot carry state. SetUp
// resets them, so a test may change them freely.
std::string g_machine = "x86_64";
std::string g_release = "3.10.105";
bool g_unameFails = false;

// Stands in for uname. The buffer is zeroed first and one byte less than its size is copied, so
// the strings stay terminated. On failure it sets errno and returns -1, as the real call does.
int FakeUname(struct utsname *names)
{
    if (g_unameFails) {
        errno = EFAULT;
        return -1;
    }
    memset(names, 0, sizeof(*names));
    strncpy(names->machine, g_machine.c_str(), sizeof(names->machine) - 1);
    strncpy(names->release, g_release.c_str(), sizeof(names->release) - 1);
    return 0;
}

std::string LinkTarget(const std::string &path)
{
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // missing path or one that is no link gives an empty string.
    ssize_t n = readlink(path.c_str(), buf, sizeof(buf));
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// The tool prints what the test put in /tmp/bios: "board" for "/s", "image" for
// "bios.ROM /u"; a flash run takes its exit status from the next line of "flash".
constexpr char kToolScript[] = R"(case "$2" in
/u) cat /tmp/bios/image; exit 0;;
/p) echo run >> /tmp/bios/runs; n=$(wc -l < /tmp/bios/runs); exit $(sed -n "${n}p" /tmp/bios/flash);;
esac
if [ "$1" = /s ]; then cat /tmp/bios/board; fi
exit 0)";

class BiosUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_machine = "x86_64";
        g_release = "3.10.105";
        g_unameFails = false;
        TARV_PLATFORM platform{};
        platform.systemUname = FakeUname;
        TARVPlatformSet(&platform);

        tarvtest::MakeDirs(kPatch);
        UPDTRunInit(&run);
        snprintf(run.szPatchDir, sizeof(run.szPatchDir), "%s", kPatch.c_str());
        // The tool runs in the record's patch directory, wherever the process is.
        ASSERT_EQ(chdir("/"), 0);
        // Each file holds its own name, so reading through a link tells which module it ends at.
        for (const char *f : {"bios.ROM", "amifldrv_mod64_2_6_32.o", "amifldrv_mod64_3_2_11.o", "amifldrv_mod64.o",
                              "amifldrv_mod32.o"})
            WriteFile(kPatch + "/" + f, f);
        tool64_ = Tool("afulnx_64");
        tool32_ = Tool("afulnx_32");
        // Equal IDs by default: without further setup a run queries both and flashes nothing.
        Ids(12, 12);
        FlashStatuses("0\n");
    }
    // Takes the fake uname out again, so it does not outlast the test.
    void TearDown() override { TARVPlatformSet(nullptr); }

    UPDT_RUN run;

    static StandIn Tool(const std::string &name)
    {
        StandIn tool = tarvtest::InstallStandIn(kPatch + "/" + name);
        tool.Script(kToolScript);
        return tool;
    }
    // The board's answer starts with a banner line, so the upgrade has to search for the ID line
    // and cannot rely on the first line.
    static void Ids(int board, int image)
    {
        WriteFile("/tmp/bios/board", "AMI flash utility\nROM ID of current system : 1AAAA" + std::to_string(board) + "\n");
        WriteFile("/tmp/bios/image", "ROM ID in file : 1AAAA" + std::to_string(image) + "\n");
    }
    static void FlashStatuses(const std::string &lines) { WriteFile("/tmp/bios/flash", lines); }

    // Built with an empty name just to exist; SetUp assigns the installed tools.
    StandIn tool64_{""}, tool32_{""};
};

TEST_F(BiosUpgrade, EqualOrNewerBoardFlashesNothing)
{
    for (int board : {12, 13}) {
        // Drops the calls recorded so far and installs the tool afresh. Otherwise the second pass
        // would find four command lines where two are expected.
        tarvtest::RemoveAll("/tmp/.standin");
        tool64_ = Tool("afulnx_64");
        Ids(board, 12);
        EXPECT_EQ(UPDTBiosUpgrade(&run), 0) << board;
        EXPECT_EQ(tool64_.CommandLines(), (std::vector<std::string>{"/s", "bios.ROM /u"})) << board;
        for (const auto &call : tool64_.Calls()) {
            // The process itself stands in "/" since SetUp, so the relative name and the directory
            // show that the child was moved to the patch directory.
            EXPECT_EQ(call.argv[0], "./afulnx_64");
            EXPECT_EQ(call.cwd, kPatch);
        }
    }
    EXPECT_FALSE(Exists("/tmp/bios/runs"));
}

TEST_F(BiosUpgrade, OlderBoardIsFlashedWithRetries)
{
    Ids(11, 12);
    // Two failures, then success: the third attempt ends the loop.
    FlashStatuses("1\n1\n0\n");
    tarvtest::SyslogClear();
    // 1 means that a flash was done, 0 that none was needed, and -1 is an error.
    EXPECT_EQ(UPDTBiosUpgrade(&run), 1);
    const std::string flash = "bios.ROM /p /b /n /c /x /Q";
    // The IDs are read once; a retry repeats just the flash.
    EXPECT_EQ(tool64_.CommandLines(), (std::vector<std::string>{"/s", "bios.ROM /u", flash, flash, flash}));
    // The flags are separate words, exactly as the tool expects them.
    EXPECT_EQ(tool64_.Calls()[2].argv,
              (std::vector<std::string>{"./afulnx_64", "bios.ROM", "/p", "/b", "/n", "/c", "/x", "/Q"}));
    EXPECT_TRUE(tarvtest::SyslogContains("BIOS upgrade finished!"));
}

TEST_F(BiosUpgrade, ThreeFailedFlashesFail)
{
    Ids(11, 12);
    // Statuses 1 and 2 both count as failures. The fourth line is a success, so one attempt too
    // many would turn the result into 1.
    FlashStatuses("1\n2\n1\n0\n");
    tarvtest::SyslogClear();
    EXPECT_EQ(UPDTBiosUpgrade(&run), -1);
    EXPECT_EQ(tool64_.CommandLines().size(), 5u) << "never a fourth run";
    EXPECT_TRUE(tarvtest::SyslogContains("fail execute afulnx_64 bios.ROM"));
}

TEST_F(BiosUpgrade, ToolAndModuleFollowTheKernel)
{
    // The first two rows match their release with something after it, ".12" or "-tarv". The last
    // has the release of the first but a 32-bit machine, and gets the general 32-bit module.
    struct Case {
        std::string machine, release;
        std::string tool, module;
    } cases[] = {
        {"x86_64", "2.6.32.12", "afulnx_64", "amifldrv_mod64_2_6_32.o"},
        {"x86_64", "3.2.11-tarv", "afulnx_64", "amifldrv_mod64_3_2_11.o"},
        {"x86_64", "3.10.105", "afulnx_64", "amifldrv_mod64.o"},
        {"i686", "2.6.32.12", "afulnx_32", "amifldrv_mod32.o"},
    };
    for (const auto &c : cases) {
        tarvtest::RemoveAll("/tmp/.standin");
        tool64_ = Tool("afulnx_64");
        tool32_ = Tool("afulnx_32");
        // An old link or file under the module's fixed name is replaced.
        tarvtest::RemoveAll(kPatch + "/amifldrv_mod.o");
        // The old entry is removed before this write. The link left by the row before would
        // otherwise be followed, and "stale" would overwrite the module it points to.
        WriteFile(kPatch + "/amifldrv_mod.o", "stale");
        g_machine = c.machine;
        g_release = c.release;
        EXPECT_EQ(UPDTBiosUpgrade(&run), 0) << c.release;
        // The link holds the bare file name, relative to the patch directory.
        EXPECT_EQ(LinkTarget(kPatch + "/amifldrv_mod.o"), c.module) << c.release;
        StandIn &used = c.tool == "afulnx_64" ? tool64_ : tool32_;
        StandIn &unused = c.tool == "afulnx_64" ? tool32_ : tool64_;
        // Just the two ID queries, since the IDs are equal. The link is thus made even if no flash
        // follows.
        EXPECT_EQ(used.CommandLines().size(), 2u) << c.release;
        EXPECT_TRUE(unused.Calls().empty()) << c.release;
    }
    // The patch's own module for other kernels stays what it was.
    EXPECT_EQ(tarvtest::ReadFile(kPatch + "/amifldrv_mod64.o"), "amifldrv_mod64.o");
}

TEST_F(BiosUpgrade, SystemModuleWinsForOtherKernels)
{
    // The fixture's release 3.10.105 has no module of its own. The result is a chain:
    // amifldrv_mod.o points to amifldrv_mod64.o, which is now a link to the system's module in
    // place of the patch's file.
    WriteFile("/lib/modules/amifldrv_mod.o", "system module");
    EXPECT_EQ(UPDTBiosUpgrade(&run), 0);
    EXPECT_EQ(LinkTarget(kPatch + "/amifldrv_mod64.o"), "/lib/modules/amifldrv_mod.o");
    EXPECT_EQ(LinkTarget(kPatch + "/amifldrv_mod.o"), "amifldrv_mod64.o");
    EXPECT_EQ(tarvtest::ReadFile(kPatch + "/amifldrv_mod.o"), "system module");

    // Without the system's module the patch must carry one of its own.
    unlink("/lib/modules/amifldrv_mod.o");
    // By now this is a link to the module just deleted. It has to go as well, so that the patch
    // carries no module under that name.
    unlink((kPatch + "/amifldrv_mod64.o").c_str());
    tarvtest::SyslogClear();
    EXPECT_EQ(UPDTBiosUpgrade(&run), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bios upgrade needed kernel module is not exist"));
}

TEST_F(BiosUpgrade, MissingPatchFileFails)
{
    // The releases in the first two rows make exactly the missing module the one needed. 4.4.59
    // uses the general module, which is present, so the last two rows fail for the image and the
    // tool.
    struct Case {
        std::string release, missing;
    } cases[] = {
        {"2.6.32", "amifldrv_mod64_2_6_32.o"},
        {"3.2.11", "amifldrv_mod64_3_2_11.o"},
        {"4.4.59", "bios.ROM"},
        {"4.4.59", "afulnx_64"},
    };
    for (const auto &c : cases) {
        const std::string path = kPatch + "/" + c.missing;
        ASSERT_EQ(rename(path.c_str(), (kPatch + "/aside").c_str()), 0);
        g_release = c.release;
        tarvtest::SyslogClear();
        EXPECT_EQ(UPDTBiosUpgrade(&run), -1) << c.missing;
        EXPECT_TRUE(tarvtest::SyslogContains("Bios upgrade needed file is not exist")) << c.missing;
        // Put back, so that the next row lacks one file and not two.
        ASSERT_EQ(rename((kPatch + "/aside").c_str(), path.c_str()), 0);
    }
    // The files are checked before the tool is first run, even to read an ID.
    EXPECT_TRUE(tool64_.Calls().empty());
}

TEST_F(BiosUpgrade, UnreadableIdsFail)
{
    // The first three rows spoil the board's answer, the last two the image's. An ID line without
    // the prefix 1AAAA is logged whole; with no ID line at all, the log quotes the last line of
    // the tool's output, which is empty in the second row.
    struct Case {
        std::string board, image, log;
    } cases[] = {
        {"ROM ID of current system : 0012\n", "ROM ID in file : 1AAAA12\n",
         "can't get old bios version, no prefix 1AAAA in ROM ID of current system : 0012"},
        {"", "ROM ID in file : 1AAAA12\n", "failed to get old BIOS version, last message from afulnx_64: "},
        {"Error: cannot open driver\n", "ROM ID in file : 1AAAA12\n",
         "failed to get old BIOS version, last message from afulnx_64: Error: cannot open driver"},
        {"ROM ID of current system : 1AAAA11\n", "ROM ID in file : 12\n",
         "can't get new bios version, no prefix 1AAAA in ROM ID in file : 12"},
        {"ROM ID of current system : 1AAAA11\n", "done\n", "failed to get new BIOS version, last message from afulnx_64: done"},
    };
    for (const auto &c : cases) {
        WriteFile("/tmp/bios/board", c.board);
        WriteFile("/tmp/bios/image", c.image);
        tarvtest::SyslogClear();
        EXPECT_EQ(UPDTBiosUpgrade(&run), -1) << c.log;
        EXPECT_TRUE(tarvtest::SyslogContains(c.log)) << c.log;
    }
    // With an ID unknown, nothing is flashed.
    EXPECT_FALSE(Exists("/tmp/bios/runs"));
}

TEST_F(BiosUpgrade, FirstIdLineCounts)
{
    // The first line is meant for the other query and is skipped. The next gives -3: the sign
    // counts and the text after the number is ignored. Had the 99 or the 50 been taken, the board
    // would be newer than the image's 0001, which reads as 1, and the result would be 0.
    WriteFile("/tmp/bios/board", "ROM ID in file : 1AAAA99\n"
                                 "ROM ID of current system : 1AAAA-3 (old)\n"
                                 "ROM ID of current system : 1AAAA50\n");
    WriteFile("/tmp/bios/image", "ROM ID of current system : 1AAAA99\nROM ID in file : 1AAAA0001\n");
    EXPECT_EQ(UPDTBiosUpgrade(&run), 1);  // -3 < 1
}

TEST_F(BiosUpgrade, MemoryDeviceIsMadeWhenMissing)
{
    unlink("/dev/mem");
    EXPECT_EQ(UPDTBiosUpgrade(&run), 0);
    struct stat st {};
    // lstat does not follow links, so the node itself must be the character device 1:1, the
    // numbers Linux gives to /dev/mem.
    ASSERT_EQ(lstat("/dev/mem", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // The mask strips the file type and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(major(st.st_rdev), 1u);
    EXPECT_EQ(minor(st.st_rdev), 1u);
    EXPECT_EQ(UPDTBiosUpgrade(&run), 0) << "an existing node is fine";
}

TEST_F(BiosUpgrade, UnknownKernelFails)
{
    g_unameFails = true;
    tarvtest::SyslogClear();
    EXPECT_EQ(UPDTBiosUpgrade(&run), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("fail to get architecture type"));
    // Without the architecture neither tool nor module can be chosen, so the upgrade ends before
    // it runs anything.
    EXPECT_TRUE(tool64_.Calls().empty());
}

}  // namespace
