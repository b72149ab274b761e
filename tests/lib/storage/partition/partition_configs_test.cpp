#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/partition.h"
#include "tarv_test.h"

namespace {

using tarvtest::InstallStandIn;

const char kSfdisk[] = "/sbin/sfdisk";
// The columns are device, start, end, size, hexadecimal type and system name. The end is
// inclusive: 63 + 4980087 - 1 = 4980149.
const char kRaidLine[] = "/dev/sda1            63   4980149   4980087  fd  Linux raid autodetect\n";

// No listing in these tests contains the two marker values, so finding them after a call proves
// that nothing was stored.
constexpr unsigned long long kUntouchedStart = 0xDEADBEEFull;
constexpr unsigned int kUntouchedType = 0xABCDu;

TEST(PartitionConfigs, ReadsStartSizeAndTypeWithOrWithoutDev)
{
    auto sfdisk = InstallStandIn(kSfdisk, kRaidLine);
    for (const char *disk : {"sda", "/dev/sda"}) {
        SCOPED_TRACE(disk);
        unsigned long long start = 0;
        unsigned int type = 0;
        EXPECT_EQ(RCPartitionConfigs(1, disk, &start, &type), 4980087);
        EXPECT_EQ(start, 63u);
        EXPECT_EQ(type, 0xfdu);
    }
    // Both spellings of the disk must lead to the same command, with "/dev/" exactly once.
    EXPECT_EQ(sfdisk.CommandLines(),
              (std::vector<std::string>{"-l -uS -N1 /dev/sda", "-l -uS -N1 /dev/sda"}));
}

TEST(PartitionConfigs, AsksForTheGivenPartitionAndTakesTheFirstLine)
{
    // The script chooses its answer by the third argument, the "-N" option. Partition 1 gets tabs
    // between the columns and partition 3 runs of blanks, and both have to split the same way.
    auto sfdisk = InstallStandIn(kSfdisk);
    // Answers per partition, as the platform's tool does; a second line must not matter.
    sfdisk.Script(
        "case \"$3\" in\n"
        "-N1) printf '/dev/hda1\\t63\\t530144\\t530082\\t83\\tLinux\\n/dev/hda2 1 2 3 82 x\\n' ;;\n"
        "-N3) printf '/dev/hda3  1333332  8000000000000  7999998666669  f  W95 Ext\\047d (LBA)\\r\\n' ;;\n"
        "esac\n"
        "exit 0");
    unsigned long long start = 0;
    unsigned int type = 0;
    EXPECT_EQ(RCPartitionConfigs(1, "/dev/hda", &start, &type), 530082);
    EXPECT_EQ(start, 63u);
    EXPECT_EQ(type, 0x83u);
    // Sizes beyond 32 bits, a one-digit type and a DOS line end.
    EXPECT_EQ(RCPartitionConfigs(3, "hda", &start, &type), 7999998666669LL);
    // Consistent with the end column: 1333332 + 7999998666669 - 1 = 8000000000000.
    EXPECT_EQ(start, 1333332u);
    EXPECT_EQ(type, 0xfu);
    // The caller may ask for the size alone.
    EXPECT_EQ(RCPartitionConfigs(1, "hda", nullptr, nullptr), 530082);
    EXPECT_EQ(sfdisk.CommandLines(), (std::vector<std::string>{"-l -uS -N1 /dev/hda", "-l -uS -N3 /dev/hda",
                                                               "-l -uS -N1 /dev/hda"}));
}

TEST(PartitionConfigs, UnreadablePartitionsLeaveStartAndTypeUntouched)
{
    // No output or an empty first line means "not found", even when a good line follows; a line
    // that is there but does not parse is "bad format". The two large numbers sit just past their
    // limits: 18446744073709551616 is 2^64, too big for the unsigned start, and
    // 9223372036854775808 is 2^63, too big for the signed result.
    struct Case {
        const char *name;
        std::string out;
        int status;
        int code;
    } cases[] = {
        {"no such partition", "", 1, TLIB_ERR_NOT_FOUND},
        {"empty first line", "\n/dev/sda1 63 100 38 83 Linux\n", 0, TLIB_ERR_NOT_FOUND},
        {"no system name", "/dev/sda1 63 4980149 4980087 fd\n", 0, TLIB_ERR_BAD_FORMAT},
        {"no system name, trailing blank", "/dev/sda1 63 4980149 4980087 fd \n", 0, TLIB_ERR_BAD_FORMAT},
        {"short line", "/dev/sda1 63\n", 0, TLIB_ERR_BAD_FORMAT},
        {"a header, not a partition", "Disk /dev/sda: 10 MiB, 10485760 bytes, 20480 sectors\n", 0,
         TLIB_ERR_BAD_FORMAT},
        {"boot flag column", "/dev/sda1   *   63 4980149 4980087 fd Linux raid autodetect\n", 0,
         TLIB_ERR_BAD_FORMAT},
        {"negative size", "/dev/sda1 63 100 -38 83 Linux\n", 0, TLIB_ERR_BAD_FORMAT},
        {"type not hexadecimal", "/dev/sda1 63 100 38 8g Linux\n", 0, TLIB_ERR_BAD_FORMAT},
        {"start beyond 64 bits", "/dev/sda1 18446744073709551616 1 38 83 Linux\n", 0, TLIB_ERR_BAD_FORMAT},
        {"size beyond the signed result", "/dev/sda1 63 1 9223372036854775808 83 Linux\n", 0,
         TLIB_ERR_BAD_FORMAT},
    };
    auto sfdisk = InstallStandIn(kSfdisk);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sfdisk.Answer(c.out, c.status);
        unsigned long long start = kUntouchedStart;
        unsigned int type = kUntouchedType;
        // Without this reset the code left by the previous case could pass for this one's.
        TLIBCErrSetCode(0);
        EXPECT_EQ(RCPartitionConfigs(2, "sdb", &start, &type), -1);
        EXPECT_EQ(TLIBCErrGet(), c.code);
        EXPECT_EQ(start, kUntouchedStart);
        EXPECT_EQ(type, kUntouchedType);
    }
}

TEST(PartitionConfigs, BadArgumentsAndOverlongNamesRunNothing)
{
    auto sfdisk = InstallStandIn(kSfdisk, kRaidLine);
    // The command line had 63 characters of room: 22 for the disk name with partition 1,
    // one less with partition 10.
    const std::string fits(22, 'd'), tooLong(23, 'd'), devTooLong = "/dev/" + tooLong;
    // The cases point into the three strings above, which must outlive the loop.
    struct Case {
        int n;
        const char *disk;
    } cases[] = {
        {0, "sda"}, {-1, "sda"}, {1, nullptr}, {1, tooLong.c_str()}, {10, fits.c_str()},
        {1, devTooLong.c_str()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + (c.disk ? c.disk : "(null)"));
        unsigned long long start = kUntouchedStart;
        unsigned int type = kUntouchedType;
        TLIBCErrSetCode(0);
        EXPECT_EQ(RCPartitionConfigs(c.n, c.disk, &start, &type), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        EXPECT_EQ(start, kUntouchedStart);
        EXPECT_EQ(type, kUntouchedType);
    }
    // Bad arguments are turned down before the tool is started, not after it fails.
    EXPECT_TRUE(sfdisk.CommandLines().empty());

    // "/dev/" does not count towards the room for the name. The answer is accepted although its
    // line speaks of /dev/sda1: the device column is not compared with the disk asked for.
    EXPECT_EQ(RCPartitionConfigs(1, ("/dev/" + fits).c_str(), nullptr, nullptr), 4980087);
    EXPECT_EQ(sfdisk.CommandLines(), (std::vector<std::string>{"-l -uS -N1 /dev/" + fits}));
}

TEST(PartitionConfigs, TheDiskNameStaysOneArgument)
{
    auto sfdisk = InstallStandIn(kSfdisk, kRaidLine);
    // A shell would end the command at the semicolon and run the rest. The name has to arrive as
    // one element of argv, and the absent file shows that no second command ran.
    const char *disk = "sda;touch /tmp/pwned";
    EXPECT_EQ(RCPartitionConfigs(1, disk, nullptr, nullptr), 4980087);
    auto calls = sfdisk.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv, (std::vector<std::string>{kSfdisk, "-l", "-uS", "-N1", "/dev/sda;touch /tmp/pwned"}));
    EXPECT_FALSE(tarvtest::Exists("/tmp/pwned"));
}

TEST(PartitionConfigs, AToolThatIsMissingOrDiesHasFailed)
{
    unsigned long long start = kUntouchedStart;
    TLIBCErrSetCode(0);
    tarvtest::RemoveAll(kSfdisk);  // a build machine may carry a tool of its own there
    EXPECT_EQ(RCPartitionConfigs(1, "sda", &start, nullptr), -1);
    // Kept apart from "not found", which means that the tool ran and knew no such partition.
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_EXEC);

    // A full line followed by death by a signal is no answer.
    auto sfdisk = InstallStandIn(kSfdisk);
    // The printed line would parse, but the shell then kills itself, so there is no exit status to
    // trust and the output must be dropped.
    sfdisk.Script(std::string("printf '") + "/dev/sda1 63 4980149 4980087 fd Linux" + "\\n'; kill -KILL $$");
    TLIBCErrSetCode(0);
    EXPECT_EQ(RCPartitionConfigs(1, "sda", &start, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_EXEC);
    // start was never set back in between, so this covers both failures.
    EXPECT_EQ(start, kUntouchedStart);
}

}  // namespace
