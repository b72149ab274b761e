/*
 * Checks the disk-reading and attribute-decoding functions against a fake disk and a private tree
 * over /sys/block. Fixture tests seed the fake's sectors and flags, call a function by device
 * path, then compare its result with the log text and the exact sequence of command frames the
 * fake recorded. The fake disks, the frames and the syslog capture are global state, so setup
 * resets them and a test clears them again where only later calls should count. The plain tests at
 * the end of the chain work on memory alone: identify strings, checksums and raw values composed
 * from attribute bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_disk.h"
#include "tarv/error.h"

using namespace faketest;
using Bytes = std::vector<unsigned char>;

namespace {

// Frames in the four-byte layout of the drive command ioctl: command, sector number, feature,
// sector count. The fake dispatches on bytes 0 and 2 alone, so a wrong byte 1 or 3 shows up only
// through these comparisons.
const Bytes kReadValues = {0xB0, 0x00, 0xD0, 0x01};
const Bytes kReadThresholds = {0xB0, 0x01, 0xD1, 0x01};
const Bytes kEnable = {0xB0, 0x01, 0xD8, 0x00};
const Bytes kIdentify = {0xEC, 0x00, 0x00, 0x01};
const Bytes kIdentifyPacket = {0xA1, 0x00, 0x00, 0x01};

// Every test starts with one running disk, /dev/sdq, that has intact sectors and S.M.A.R.T. on; a
// test then breaks just the part it is about.
class SmartData : public ::testing::Test {
protected:
    void SetUp() override
    {
        Disks().clear();
        Frames().clear();
        // A new, empty tmpfs for each test: SysBlockDisk throws when its symlink already exists,
        // so the tree of an earlier test must not be visible here.
        MountFixtureTree("/sys/block");
        SysBlockDisk("sdq", "running\n");
        // The pointer stays good when a test adds more disks, because std::map does not move its
        // elements. Only the clear() at the next setup ends its life.
        disk_ = &AddDisk("/dev/sdq");
        disk_->values = ValuesSector(TypicalAttrs());
        disk_->thresholds = ThresholdsSector();
        disk_->identify = IdentifySector("WD-WCC4N1234567", "82.00A82");
        tarvtest::SyslogClear();
    }
    void TearDown() override { TARVPlatformSet(nullptr); }
    Disk *disk_ = nullptr;
};

// With S.M.A.R.T. already on, two reads are enough and no enable command may appear between them.
// The field checks pin the struct layout to the sector: slot 4 holds the fifth table entry, id 9,
// and bytes 0x5C, 0x02 at 364 give 0x025C = 604.
TEST_F(SmartData, ReadsValuesAndThresholds)
{
    SMART_VALUES values;
    SMART_THRESHOLDS thresholds;
    ASSERT_EQ(SmartDataRead("/dev/sdq", &values, &thresholds), 0);
    EXPECT_EQ(memcmp(&values, disk_->values.data(), 512), 0);
    EXPECT_EQ(memcmp(&thresholds, disk_->thresholds.data(), 512), 0);
    EXPECT_EQ(FrameBytes(), (std::vector<Bytes>{kReadValues, kReadThresholds}));
    EXPECT_EQ(values.revision, 0x10);
    EXPECT_EQ(values.attributes[4].id, 9);
    EXPECT_EQ(values.offlineCollectionTime, 604);
    EXPECT_EQ(values.smartCapability, 3);
}

TEST_F(SmartData, EnablesSmartOnceWhenTheFirstReadIsRefused)
{
    // The fake refuses sector reads until it receives feature 0xD8, which sets smartOn again, so
    // the second read succeeds only if the enable command really came in between.
    disk_->smartOn = false;
    SMART_VALUES values;
    ASSERT_EQ(SmartDataRead("/dev/sdq", &values, nullptr), 0);
    EXPECT_EQ(FrameBytes(), (std::vector<Bytes>{kReadValues, kEnable, kReadValues}));
    EXPECT_EQ(memcmp(&values, disk_->values.data(), 512), 0);
}

TEST_F(SmartData, FailuresAreLogged)
{
    SMART_VALUES values;
    SMART_THRESHOLDS thresholds;

    // An intact read of a thresholds sector whose bytes do not sum to 0 is a failure.
    disk_->thresholds[100] ^= 0x01;
    EXPECT_EQ(SmartDataRead("/dev/sdq", &values, &thresholds), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("SmartDataRead("));
    EXPECT_TRUE(tarvtest::SyslogContains(") read threshhold /dev/sdq fail"));
    // The values sector's checksum is not the reader's business.
    disk_->values[200] ^= 0x01;
    EXPECT_EQ(SmartDataRead("/dev/sdq", &values, nullptr), 0);

    // The refused read leads to an enable attempt, which is refused too, so the failure is logged
    // at the enable step.
    disk_->failAll = true;
    EXPECT_EQ(SmartDataRead("/dev/sdq", &values, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains(") enable smart /dev/sdq fail"));
    EXPECT_TRUE(tarvtest::SyslogContains("AtaSmartEnable failed."));

    // No node was created for this path, so the call fails at open, before any ioctl.
    EXPECT_EQ(SmartDataRead("/dev/sdz", &values, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains(") open device /dev/sdz fail"));
    // Resets the error code so that the check below sees one set by the bad-parameter calls.
    TLIBCErrSetCode(0);
    EXPECT_EQ(SmartDataRead(nullptr, &values, nullptr), -1);
    EXPECT_EQ(SmartDataRead("/dev/sdq", nullptr, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("SmartDataRead(") && tarvtest::SyslogContains(") Bad parameter"));
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

// The temperature is the lowest raw byte: 0x002D00120026 gives 0x26 = 38, while 0x12 and 0x2D
// above it are the minimum 18 and maximum 45. Readings over 200 become 0. Those cases still carry
// attribute 190 with 26, so an implausible 194 must not fall back to it; 190 counts only when 194
// is absent.
TEST_F(SmartData, TemperatureFromAttribute194Else190)
{
    auto without = [](unsigned char id) {
        std::vector<Attr> attrs = TypicalAttrs();
        std::erase_if(attrs, [id](const Attr &a) { return a.id == id; });
        return attrs;
    };
    auto only190 = without(194);
    // Starts from the list that already lacks 194, so removing 190 leaves no temperature
    // attribute.
    auto neither = only190;
    std::erase_if(neither, [](const Attr &a) { return a.id == 190; });
    struct Case {
        const char *what;
        std::vector<Attr> attrs;
        int want;
    } cases[] = {
        {"194 with min and max in the upper raw bytes", TypicalAttrs(), 38},
        {"255 degrees in 194", TypicalAttrs(0x0000000000FFULL), 0},
        {"201 degrees in 194", TypicalAttrs(0x0000000000C9ULL), 0},
        {"200 degrees in 194", TypicalAttrs(0x0000000000C8ULL), 200},
        {"only 190", only190, 26},
        {"neither", neither, -1},
    };
    for (const Case &c : cases) {
        disk_->values = ValuesSector(c.attrs);
        EXPECT_EQ(TARVDiskTemperatureGet("/dev/sdq"), c.want) << c.what;
    }

    disk_->failAll = true;
    EXPECT_EQ(TARVDiskTemperatureGet("/dev/sdq"), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("read value /dev/sdq fail"));
    EXPECT_EQ(TARVDiskTemperatureGet(nullptr), -1);
}

TEST_F(SmartData, NoCommandReachesADiskThatIsNotRunning)
{
    // Writes through the real directory that the "device" symlink of sdq points to, so the change
    // is seen under /sys/block/sdq/device/state.
    tarvtest::WriteFile("/sys/block/.devices/sdq/host3/target3:0:0/3:0:0:0/state", "offline\n");
    EXPECT_EQ(TARVDiskTemperatureGet("/dev/sdq"), -1);
    EXPECT_TRUE(Frames().empty());
    // A disk the kernel does not list is not running either.
    AddDisk("/dev/sdr").values = disk_->values;
    EXPECT_EQ(TARVDiskTemperatureGet("/dev/sdr"), -1);
    EXPECT_TRUE(Frames().empty());
}

// Only "running" counts, with or without the newline sysfs appends. An empty state, an unlisted
// disk, a path without a disk name and a null path all give 0 rather than an error.
TEST_F(SmartData, DeviceRunningState)
{
    struct Case {
        const char *state;
        int want;
    } cases[] = {{"running\n", 1}, {"running", 1}, {"offline\n", 0}, {"blocked\n", 0}, {"", 0}};
    for (const Case &c : cases) {
        tarvtest::WriteFile("/sys/block/.devices/sdq/host3/target3:0:0/3:0:0:0/state", c.state);
        EXPECT_EQ(DiskDeviceIsRunning("/dev/sdq"), c.want) << c.state;
    }
    EXPECT_EQ(DiskDeviceIsRunning("/dev/sdx"), 0);
    EXPECT_EQ(DiskDeviceIsRunning("/dev/"), 0);
    EXPECT_EQ(DiskDeviceIsRunning(nullptr), 0);
}

TEST_F(SmartData, FirmwareAndSerialAreSwappedAndTrimmed)
{
    struct Case {
        const char *what;
        Sector identify;
        std::string serial, firmware;
    } cases[] = {
        {"full fields", IdentifySector("WD-WCC4N1234567", "82.00A82"), "WD-WCC4N1234567", "82.00A82"},
        {"blanks round the serial", IdentifySector("  ABC123", "CC43"), "ABC123", "CC43"},
        {"blank serial", IdentifySector("", "1.0"), "", "1.0"},
        {"no checksum marker", IdentifySector("Z1F0ABCD", "SC60", false), "Z1F0ABCD", "SC60"},
    };
    for (const Case &c : cases) {
        disk_->identify = c.identify;
        // Frames pile up across calls, so each case needs an empty list for the exact comparison
        // below.
        Frames().clear();
        // The smallest sizes accepted: 8 firmware and 20 serial characters, each plus the
        // terminating NUL.
        char firm[9], serial[21];
        ASSERT_EQ(SmartFirmAndSerialRead("/dev/sdq", firm, sizeof(firm), serial, sizeof(serial)), 0) << c.what;
        EXPECT_EQ(serial, c.serial) << c.what;
        EXPECT_EQ(firm, c.firmware) << c.what;
        // S.M.A.R.T. is switched on before the identify sector is read.
        EXPECT_EQ(FrameBytes(), (std::vector<Bytes>{kEnable, {}, kIdentify})) << c.what;
    }
}

TEST_F(SmartData, FirmwareAndSerialFailures)
{
    char firm[9], serial[21];
    // A sector that says it carries a checksum must sum to 0.
    disk_->identify = IdentifySector("WD-WCC4N1234567", "82.00A82");
    // Byte 30 lies in the serial field. Flipping this bit turns '4' (0x34) into 0x14, so the sum
    // goes from 0 to 0xE0 while the 0xA5 marker in byte 510 still announces a checksum.
    disk_->identify[30] ^= 0x20;
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdq", firm, sizeof(firm), serial, sizeof(serial)), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Read identify failed"));
    EXPECT_TRUE(tarvtest::SyslogContains(") AtaSmartFirmAndSerialRead fail"));

    // Both identify commands refused.
    disk_->identifyOk = false;
    Frames().clear();
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdq", firm, sizeof(firm), serial, sizeof(serial)), -1);
    // The empty entries are ioctls for which the fake records no bytes, a probe or an identity
    // query; one precedes each identify command. The packet variant is tried only after the plain
    // one is refused.
    EXPECT_EQ(FrameBytes(), (std::vector<Bytes>{kEnable, {}, kIdentify, {}, kIdentifyPacket}));

    // Buffers that cannot hold the whole field are refused.
    tarvtest::SyslogClear();
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdq", firm, 8, serial, sizeof(serial)), -1);
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdq", firm, sizeof(firm), serial, 20), -1);
    EXPECT_EQ(SmartFirmAndSerialRead(nullptr, firm, sizeof(firm), serial, sizeof(serial)), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("SmartFirmAndSerialRead(") && tarvtest::SyslogContains(") bad parameter"));

    // Lets identify work again, so that the failure below comes from the enable command, which is
    // sent first.
    disk_->identifyOk = true;
    disk_->failAll = true;
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sdq", firm, sizeof(firm), serial, sizeof(serial)), -1);
    EXPECT_TRUE(tarvtest::SyslogContains(") enable smart /dev/sdq fail"));
}

// Swapping comes before trimming: "  BA1C32  " becomes "  ABC123  " and then "ABC123". Blanks
// inside the field's pairs would otherwise end up in the wrong place.
TEST(SmartIdentifyString, CopiesSwappedPairsTrimmed)
{
    struct Case {
        std::string stored;  // as on the disk, pairs swapped
        int length;
        std::string want;
    } cases[] = {
        {"  BA1C32  ", 10, "ABC123"},
        {"        ", 8, ""},
        {"280.A028", 8, "82.00A82"},
        {std::string("BA\0\0\0\0", 6), 6, "AB"},  // NUL padding
        {"BADC", 3, "ABD"},  // an odd length keeps the last byte unswapped
    };
    for (const Case &c : cases) {
        char out[80];
        // Non-zero fill, so a missing terminator shows up as extra characters.
        memset(out, 'x', sizeof(out));
        SmartIdentifyStringCopy(out, c.stored.data(), c.length);
        EXPECT_EQ(std::string(out), c.want) << c.stored;
    }
    // No more than 64 bytes are taken from the source.
    std::string longField(100, 'A');
    // Large enough for all 100 characters and the NUL, so the cut at 64 is the function's own
    // limit.
    char out[101];
    SmartIdentifyStringCopy(out, longField.data(), 100);
    EXPECT_EQ(strlen(out), 64u);
}

TEST(SmartSmallFunctions, SwapChecksumEndianness)
{
    unsigned short w = 0x1234;
    SmartWordByteSwap(&w);
    EXPECT_EQ(w, 0x3412);
    Sector s = ValuesSector(TypicalAttrs());
    EXPECT_EQ(SmartSectorChecksum(s.data()), 0);
    // The checksum is the plain byte sum modulo 256, so adding 3 to a sealed sector yields 3, not
    // the value that would balance it.
    s[7] += 3;
    EXPECT_EQ(SmartSectorChecksum(s.data()), 3);
    // Holds on little-endian hosts only.
    EXPECT_EQ(SmartIsBigEndian(), 0);
}

// Builds an attribute whose raw[0] is the lowest byte of the given number; bits above 47 are
// dropped and the flags stay 0.
SMART_ATTRIBUTE Entry(unsigned char id, uint64_t raw, unsigned char current = 100, unsigned char worst = 100,
                      unsigned char reserved = 0)
{
    SMART_ATTRIBUTE a;
    memset(&a, 0, sizeof(a));
    a.id = id;
    a.current = current;
    a.worst = worst;
    a.reserved = reserved;
    for (int i = 0; i < 6; ++i)
        a.raw[i] = static_cast<unsigned char>(raw >> (8 * i));
    return a;
}

// The format picks the bytes, highest first: raw48 takes the six raw bytes, the 64-bit formats
// append worst and current, and msec24hour32 puts the reserved byte in front. The attribute id
// then narrows the result. For id 9 in raw64, 0x123456789ABC with worst 72 (0x48) and current 71
// (0x47) gives 0x123456789ABC4847, cut to 0x9ABC4847. Temperatures keep one byte in either format
// tried.
TEST(SmartRawValue, FormatComposesTheNamedByteOrder)
{
    struct Case {
        SMART_ATTRIBUTE attr;
        const char *format;
        long long want;
        const char *text;
    } cases[] = {
        // Power-on hours keep the low 32 bits whatever the format.
        {Entry(9, 0x123456789ABCULL, 71, 72), "raw48", 0x56789ABC, "1450744508"},
        {Entry(9, 0x123456789ABCULL, 71, 72), "raw64", 0x9ABC4847, "2596030535"},
        {Entry(9, 0x123456789ABCULL, 71, 72, 0x11), "msec24hour32", 0x56789ABC, "1450744508"},
        // Counts of 3, 5 and 196 keep 16 bits.
        {Entry(5, 0x00000A0B0010ULL), "raw48", 0x0010, "16"},
        {Entry(196, 0x000000010002ULL), "raw48", 2, "2"},
        {Entry(3, 0x0000000012C4ULL), "raw48", 4804, "4804"},
        {Entry(194, 0x002D00120026ULL), "raw64", 38, "38"},
        {Entry(190, 0x002B1400001AULL), "raw48", 26, "26"},
        {Entry(1, 0x0000078C2A10ULL), "raw48", 126626320, "126626320"},
        {Entry(241, 0x0000000000FFULL, 0x01, 0x02, 0x03), "hex64", 0xFF0201, "16712193"},
        {Entry(240, 0x000000000102ULL, 0, 0, 0x07), "msec24hour32", 0x07000000000102LL, "1970324836974850"},
        // All eight bytes: the full signed text must fit.
        {Entry(242, 0x800000000000ULL, 0x01, 0x00), "raw64", static_cast<long long>(0x8000000000000001ULL),
         "-9223372036854775807"},
    };
    for (const Case &c : cases) {
        char text[32];
        memset(text, '#', sizeof(text));
        EXPECT_EQ(TARVSmartctlAttribRawValueFormat(text, &c.attr, c.format), c.want) << int(c.attr.id) << c.format;
        EXPECT_STREQ(text, c.text) << int(c.attr.id) << c.format;
        // Callers may pass 24 bytes. The longest text here is 20 characters plus the NUL, so the
        // byte after such a buffer must keep its fill.
        EXPECT_EQ(text[24], '#');
    }
    SMART_ATTRIBUTE a = Entry(9, 1);
    char text[24];
    EXPECT_EQ(TARVSmartctlAttribRawValueFormat(nullptr, &a, "raw48"), -1);
    EXPECT_EQ(TARVSmartctlAttribRawValueFormat(text, nullptr, "raw48"), -1);
    EXPECT_EQ(TARVSmartctlAttribRawValueFormat(text, &a, nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Invalid input !"));
}

// Unlike the formatter, parsing does not cut power-on hours to 32 bits, and a temperature byte of
// 255 is returned as it is, without the limit of 200.
TEST(SmartRawValue, ParseGivesTemperaturesTheirFirstByteAndOthers48Bits)
{
    struct Case {
        SMART_ATTRIBUTE attr;
        long long want;
        const char *text;
    } cases[] = {
        {Entry(194, 0x002D00120026ULL), 38, "38"},
        {Entry(190, 0x00FF000000FFULL), 255, "255"},
        {Entry(9, 0x123456789ABCULL), 0x123456789ABCLL, "20015998343868"},
        {Entry(1, 0xFFFFFFFFFFFFULL), 0xFFFFFFFFFFFFLL, "281474976710655"},
    };
    for (const Case &c : cases) {
        // Exactly enough for the largest 48-bit value: 15 digits and the NUL.
        char text[16];
        EXPECT_EQ(TARVSmartctlAttribRawValueParse(text, &c.attr), c.want);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(TARVSmartctlAttribRawValueParse(nullptr, &cases[0].attr), -1);
}

// The answer has three states: 1 for the Marvell driver, 0 for another driver or a path without
// "/dev/", and -1 when no proc_name file matches, as for sdq, which was set up without a driver.
TEST_F(SmartData, MarvellHostsAreRecognisedByTheirDriverName)
{
    SysBlockDisk("sdr", "running\n", "mvSata\n");
    SysBlockDisk("sds", "running\n", "ahci\n");
    SysBlockDisk("sdt", "running\n", "mvS");  // a leading part of the name counts
    struct Case {
        const char *path;
        int want;
    } cases[] = {{"/dev/sdr", 1}, {"/dev/sds", 0}, {"/dev/sdt", 1}, {"/dev/sdq", -1}, {"sds", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(TARVDiskIsMvSOCDriver(c.path), c.want) << c.path;
    EXPECT_TRUE(tarvtest::SyslogContains(
        "Can't get sata chip name from pattern /sys/block/sdq/device/../../scsi_host/host*/proc_name"));
    EXPECT_EQ(TARVDiskIsMvSOCDriver(nullptr), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Bad parameter"));

    // Only an answer of 1 selects the Marvell interface; sdq, whose driver is unknown, gets the
    // ATA one just like sds.
    EXPECT_EQ(SmartCommandInterfaceGet("/dev/sdr"), TARVSmartctlMarvellCommandInterface);
    EXPECT_EQ(SmartCommandInterfaceGet("/dev/sds"), TARVSmartctlATACommandInterface);
    EXPECT_EQ(SmartCommandInterfaceGet("/dev/sdq"), TARVSmartctlATACommandInterface);
    EXPECT_EQ(TARVDiskControllerKindGet("/dev/sdr"), 0);

    // A disk on the Marvell driver is read through its vendor request.
    Disk &mv = AddDisk("/dev/sdr");
    mv.values = ValuesSector(TypicalAttrs());
    Frames().clear();
    EXPECT_EQ(TARVDiskTemperatureGet("/dev/sdr"), 38);
    // One frame means the values were read at the first try, with no enable command. The assertion
    // also guards the index below.
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_EQ(Frames()[0].request, tarv::kScsiIoctlSendCommand);
}

}  // namespace
