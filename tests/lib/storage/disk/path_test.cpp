/*
 * Checks how disk names are taken apart, put together and mapped to places: splitting off
 * partition numbers, building partition names and paths, parsing a path into a DISK_LOCATION, and
 * finding the unit, position or port number of a disk. The parsing tests depend on the port masks,
 * on a fixture SCSI host that lists the disks of an expansion unit, and on the installed board.
 * The location that TARVDiskPathParse fills is then handed, with the same path, to
 * TARVDiskGetCnridxShift. The port number tests need none of this and write their own table and
 * map files.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "disk_fixture.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"

using namespace disktest;

namespace {

class DiskPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteDefaults();
        eboxtest::MountScsiHostTree();
        // The host can be added only once the tree is mounted. It lists two disks whose names
        // start with sdg, which is where unit letter 7 comes from, g being the seventh letter.
        EunitHost(3, "/dev/sdga,/dev/sdgb");
        eboxtest::InstallBoard(1);
        tarvtest::SyslogClear();
    }
    void TearDown() override { TARVPlatformSet(nullptr); }
};

// The number cannot start with a zero. "sdc05" therefore splits into "sdc0" and 5, while "sdc0"
// and "/dev/md0" have no partition number at all and come back whole with 0.
TEST(DiskPartitionNum, SplitsNamesAtTheirNumber)
{
    const struct {
        const char *name;
        int want;
        const char *disk;
    } cases[] = {
        {"sdc5", 5, "sdc"},        {"sdga12", 12, "sdga"}, {"/dev/sdb1", 1, "/dev/sdb"},
        {"md2", 2, "md"},          {"sdc0", 0, "sdc0"},    {"sdc", 0, "sdc"},
        {"/dev/md0", 0, "/dev/md0"}, {"sdc05", 5, "sdc0"}, {"tarvboot1", 1, "tarvboot"},
    };
    for (const auto &c : cases) {
        // The "?" shows that the disk name is written even when the result is 0.
        char disk[32] = "?";
        EXPECT_EQ(TARVDiskPartitionNumGet(c.name, disk, sizeof(disk)), c.want) << c.name;
        EXPECT_STREQ(disk, c.disk) << c.name;
    }
    char disk[32];
    // A name needs a disk part in front of its number, so a bare "5" is an error and not partition
    // 5.
    EXPECT_EQ(TARVDiskPartitionNumGet("5", disk, sizeof(disk)), -1);
    EXPECT_EQ(TARVDiskPartitionNumGet("", disk, sizeof(disk)), -1);
    EXPECT_EQ(TARVDiskPartitionNumGet("sdc99999999999", disk, sizeof(disk)), -1);  // past int
    // A disk part that does not fit is no disk name, not a shorter one.
    EXPECT_EQ(TARVDiskPartitionNumGet("sdga12", disk, 4), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    // "sdga" takes four characters and a terminator, so 5 is the smallest size that works.
    EXPECT_EQ(TARVDiskPartitionNumGet("sdga12", disk, 5), 12);
    // A size of -1 has to be refused like 0, and not be taken for a huge unsigned size.
    for (auto bad : {0, -1}) {
        TLIBCErrSet(0, nullptr, 0);
        EXPECT_EQ(TARVDiskPartitionNumGet("sdc5", disk, bad), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    EXPECT_EQ(TARVDiskPartitionNumGet(nullptr, disk, 32), -1);
    EXPECT_EQ(TARVDiskPartitionNumGet("sdc5", nullptr, 32), -1);
}

// Removal is blunter than the split above: "sdc0" becomes "sdc" and "/dev/md0" becomes "/dev/md",
// where TARVDiskPartitionNumGet keeps the zero as part of the name.
TEST(DiskPartitionNum, RemoveCutsAtTheFirstDigitAndBuildsPartitionNames)
{
    const struct {
        const char *path, *want;
    } removes[] = {{"/dev/md0", "/dev/md"}, {"/dev/sdga12", "/dev/sdga"}, {"sdb", "sdb"}, {"sdc0", "sdc"}};
    for (const auto &c : removes) {
        char buf[32];
        EXPECT_EQ(TARVDiskPartitionNumRemove(c.path, buf, sizeof(buf)), 0) << c.path;
        EXPECT_STREQ(buf, c.want);
    }
    tarvtest::SyslogClear();
    char buf[32];
    // The size is measured against the input, not the result. "/dev/sdb" and its terminator would
    // fit in 9 bytes, but the nine characters of "/dev/sdb1" ask for 10.
    EXPECT_EQ(TARVDiskPartitionNumRemove("/dev/sdb1", buf, 9), -1);  // not longer than the path
    EXPECT_TRUE(tarvtest::SyslogContains("buffer size of szDiskPath should be longer than string length"));
    EXPECT_EQ(TARVDiskPartitionNumRemove("/dev/sdb1", buf, 10), 0);
    EXPECT_EQ(TARVDiskPartitionNumRemove(nullptr, buf, 10), -1);

    const struct {
        const char *disk;
        int n;
        const char *name, *path;
    } parts[] = {{"/dev/sdb", 5, "sdb5", "/dev/sdb5"}, {"sdga", 12, "sdga12", "/dev/sdga12"}, {"md", 2, "md2", "/dev/md2"}};
    // Either form of the disk is accepted: the name builder drops "/dev/" and the path builder
    // adds it where it is absent.
    for (const auto &c : parts) {
        char name[32], path[32];
        EXPECT_EQ(TARVDiskDevicePartitionNameGet(c.disk, c.n, name, sizeof(name)), 0) << c.disk;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(TARVDiskDevicePartitionPathGet(c.disk, c.n, path, sizeof(path)), 0) << c.disk;
        EXPECT_STREQ(path, c.path);
    }
    char out[32];
    tarvtest::SyslogClear();
    // One call leaves two messages, the refusal itself and the path builder's report that it got
    // no name.
    EXPECT_EQ(TARVDiskDevicePartitionPathGet("/dev/tarvboot", 1, out, sizeof(out)), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("we don't generate tarvboot partition name here"));
    EXPECT_TRUE(tarvtest::SyslogContains("fail to get device partition name"));
    // Partition numbers start at 1 here, as 0 stands for the whole disk in the split above.
    EXPECT_EQ(TARVDiskDevicePartitionNameGet("sdb", 0, out, sizeof(out)), -1);
    EXPECT_EQ(TARVDiskDevicePartitionPathGet("sdb", 1, out, 0), -1);
    EXPECT_EQ(TARVDiskDevicePartitionNameGet(nullptr, 1, out, sizeof(out)), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("out put szPartitionPath can not be NULL and path length can't be zero"));
    EXPECT_EQ(TARVDiskDevicePartitionNameGet("sdb", 10, out, 4), -1);  // "sdb10" does not fit
    EXPECT_EQ(TARVDiskDevicePartitionPathGet("sdb", 1, out, 9), -1);   // "/dev/sdb1" does not fit
    EXPECT_EQ(TARVDiskDevicePartitionPathGet("sdb", 1, out, 10), 0);
}

// Bit n of a port mask stands for the letter n places after a. sdf is bit 5, set in both 0x3f and
// 0x60, and eSATA wins. sdg is bit 6 of 0x60, yet the expansion unit wins over eSATA. sdq is in no
// mask and falls back to internal. For disks in a unit the position counts within the unit, so
// sdgb is 2; for the others it follows the letter, so sdq is 17. The 20 of tarvboot1 and the 9 of
// isda match the places of t and i in the alphabet.
TEST_F(DiskPath, ParsesEveryClassIntoALocation)
{
    const struct {
        const char *path;
        DISK_LOCATION want;
    } cases[] = {
        {"sdc5", {3, DISK_CONTAINER_INTERNAL, 0, 5}},
        {"/dev/sda", {1, DISK_CONTAINER_INTERNAL, 0, 0}},
        {"/dev/sdf1", {6, DISK_CONTAINER_ESATA, 0, 1}},
        {"/dev/sdgb2", {2, DISK_CONTAINER_EUNIT, 7, 2}},
        {"sdga", {1, DISK_CONTAINER_EUNIT, 7, 0}},
        {"sdg", {7, DISK_CONTAINER_EUNIT, 7, 0}},
        {"sdh1", {8, DISK_CONTAINER_CACHE, 0, 1}},
        {"/dev/sdi3", {9, DISK_CONTAINER_USB, 0, 3}},
        {"/dev/tarvboot1", {20, DISK_CONTAINER_INTERNAL, 0, 1}},
        {"isda", {9, DISK_CONTAINER_INTERNAL, 0, 0}},
        {"sdq2", {17, DISK_CONTAINER_INTERNAL, 0, 2}},
    };
    for (const auto &c : cases) {
        // No expected value is -9, so a field the parser leaves unset is caught, even where 0 is
        // wanted.
        DISK_LOCATION loc{-9, -9, -9, -9};
        ASSERT_EQ(TARVDiskPathParse(c.path, &loc), 0) << c.path;
        EXPECT_EQ(loc.position, c.want.position) << c.path;
        EXPECT_EQ(loc.container, c.want.container) << c.path;
        EXPECT_EQ(loc.unitLetter, c.want.unitLetter) << c.path;
        EXPECT_EQ(loc.partNo, c.want.partNo) << c.path;
    }
    EXPECT_TRUE(tarvtest::SyslogContains("Unknown diskType"));

    DISK_LOCATION loc{};
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVDiskPathParse("/dev/md2", &loc), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("bad paramters: unknown device, disk path: /dev/md2"));
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVDiskPathParse(nullptr, &loc), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVDiskPathParse("sda", nullptr), -1);
}

TEST_F(DiskPath, UnitDiskThatNoUnitListsHasPositionZero)
{
    // Without expansion-unit support the host still lists sdgb, but no unit holds it.
    eboxtest::InstallBoard(3);
    // Parsing still succeeds: the container, unit letter and partition number are kept, and
    // position 0 marks the unknown slot, as real positions start at 1.
    DISK_LOCATION loc{};
    ASSERT_EQ(TARVDiskPathParse("/dev/sdgb2", &loc), 0);
    EXPECT_EQ(loc.position, 0);
    EXPECT_EQ(loc.container, DISK_CONTAINER_EUNIT);
    EXPECT_EQ(loc.unitLetter, 7);
    EXPECT_EQ(loc.partNo, 2);
    int unit = -1, pos = -1;
    // The index lookup cannot do without the unit, so the case that parsing tolerates is an error
    // here.
    EXPECT_EQ(TARVDiskGetCnridxShift(&loc, "/dev/sdgb2", &unit, &pos), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Failed to enum ebox"));
}

TEST_F(DiskPath, ContainerIndexOfUnitDisks)
{
    int unit = -1, pos = -1;
    // A disk outside any unit gets unit 0 and keeps the position from its location; expansion
    // units count from 1.
    DISK_LOCATION internal{3, DISK_CONTAINER_INTERNAL, 0, 5};
    ASSERT_EQ(TARVDiskGetCnridxShift(&internal, "sdc5", &unit, &pos), 0);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(pos, 3);

    // A second unit, numbered by the hot-plug sequence file after the first.
    EunitHost(7, "/dev/sdfa,/dev/sdfb,/dev/sdfc");
    // The file puts sdg before sdf, so g is unit 1 and f is unit 2, although f comes first in the
    // alphabet. "sdfc" is third in the list of host 7, which gives unit 2, position 3.
    tarvtest::WriteFile("/tmp/eunitseq", "eunitseq=sdg,sdf\n");
    DISK_LOCATION loc{};
    for (const auto &[path, wantUnit, wantPos] :
         {std::tuple{"/dev/sdgb2", 1, 2}, std::tuple{"sdfc", 2, 3}, std::tuple{"/dev/sdfa1", 2, 1}}) {
        ASSERT_EQ(TARVDiskPathParse(path, &loc), 0) << path;
        // Both outputs are reset so that a result left from the previous path cannot pass for this
        // one.
        unit = pos = -1;
        EXPECT_EQ(TARVDiskGetCnridxShift(&loc, path, &unit, &pos), 0) << path;
        EXPECT_EQ(unit, wantUnit) << path;
        EXPECT_EQ(pos, wantPos) << path;
    }

    tarvtest::SyslogClear();
    // The location alone would be plausible, since position 1 of unit letter 7 is sdga. The lookup
    // still fails, because no unit lists the path itself.
    loc = {1, DISK_CONTAINER_EUNIT, 7, 0};
    EXPECT_EQ(TARVDiskGetCnridxShift(&loc, "/dev/sdgz", &unit, &pos), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Cant't find the location of /dev/sdgz"));
    EXPECT_EQ(TARVDiskGetCnridxShift(&loc, nullptr, &unit, &pos), -1);
    EXPECT_EQ(TARVDiskGetCnridxShift(nullptr, "sda", &unit, &pos), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("bad paramters"));
}

// The lookup has two steps: the table under /tmp turns a device name into a GUID, and the map file
// turns the GUID into a number. sdq gives GUID-USB-2 and then 2. Entry 3, GUID-USB-2x, would
// expose a comparison by prefix, and sdr has a GUID that no map entry holds, so its second step
// fails.
TEST(DiskPostfixNumber, MapsUsbAndEsataDisksToTheirNumbers)
{
    tarvtest::WriteFile("/tmp/usbguidtab", "sdq=GUID-USB-2\nsdr=GUID-UNMAPPED\n");
    tarvtest::WriteFile("/tmp/esataguidtab", "sdf=GUID-ESATA\n");
    tarvtest::WriteFile("/usr/tarv/etc/usbno_guid.map", "1=GUID-USB-1\n2=GUID-USB-2\n3=GUID-USB-2x\n");
    tarvtest::WriteFile("/usr/tarv/etc/esatano_guid.map", "1=GUID-ESATA\n");

    int number = 0;
    EXPECT_EQ(TARVDiskDevGetPostfixNumber("sdq", &number, DISK_PORT_USB), 0);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(TARVDiskDevGetPostfixNumber("sdf", &number, DISK_PORT_ESATA), 0);
    EXPECT_EQ(number, 1);
    // Starting from a GUID skips the device table; GUID-USB-1 belongs to no device there and is
    // still found.
    EXPECT_EQ(TARVDiskGuidGetPostfixNumber("GUID-USB-1", &number, DISK_PORT_USB), 0);
    EXPECT_EQ(number, 1);

    // Not found: the number is -1.
    number = 7;
    EXPECT_EQ(TARVDiskDevGetPostfixNumber("sdr", &number, DISK_PORT_USB), -1);
    EXPECT_EQ(number, -1);
    number = 7;
    TLIBCErrSet(0, nullptr, 0);
    EXPECT_EQ(TARVDiskDevGetPostfixNumber("sdz", &number, DISK_PORT_USB), -1);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(TARVDiskDevGetPostfixNumber("sdq", &number, DISK_PORT_ESATA), -1);  // the other table

    tarvtest::SyslogClear();
    TLIBCErrSet(0, nullptr, 0);
    // Only USB and eSATA have such tables; other port types are refused with a message that gives
    // the type as a number.
    EXPECT_EQ(TARVDiskDevGetPostfixNumber("sdq", &number, DISK_PORT_INTERNAL), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_TRUE(tarvtest::SyslogContains("DISK_PORT_TYPE unsupported 1"));
    EXPECT_EQ(TARVDiskGuidGetPostfixNumber("GUID-ESATA", &number, DISK_PORT_EUNIT), -1);
    EXPECT_EQ(TARVDiskDevGetPostfixNumber(nullptr, &number, DISK_PORT_USB), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVDiskGuidGetPostfixNumber("x", nullptr, DISK_PORT_USB), -1);

    // The device table still knows sdf, so this failure comes from the second step alone.
    tarvtest::RemoveAll("/usr/tarv/etc/esatano_guid.map");
    number = 7;
    EXPECT_EQ(TARVDiskDevGetPostfixNumber("sdf", &number, DISK_PORT_ESATA), -1);
    EXPECT_EQ(number, -1);
}

// With a GUID under both 4 and 17, the answer depends on hash order, not on the lowest number or
// the first line. The test works out the expected key by reading the same file into a hash and
// listing its keys. The size of 1024 is part of that expectation, because another number of slots
// could change the order.
TEST(DiskPostfixNumber, GuidListedTwiceGivesTheKeyFirstInSlotOrder)
{
    tarvtest::WriteFile("/usr/tarv/etc/usbno_guid.map", "4=GUID-TWICE\n9=GUID-OTHER\n17=GUID-TWICE\n");
    // The slot order of the hash the map is read into.
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    ASSERT_EQ(TLIBCFileGetPair("/usr/tarv/etc/usbno_guid.map", &hash), 3);
    TLIBSZLIST *keys = TLIBCSzListAlloc(512);
    ASSERT_EQ(TLIBCSzHashEnumKey(hash, &keys), 3);
    std::string first;
    for (const std::string &key : Items(keys))
        if (first.empty() && std::string(TLIBCSzHashGetValue(hash, key.c_str())) == "GUID-TWICE")
            first = key;
    TLIBCSzListFree(keys);
    TLIBCSzHashFree(hash);
    // std::stoi throws on an empty string, so a missing key has to end the test before the
    // comparison.
    ASSERT_FALSE(first.empty());

    int number = 0;
    EXPECT_EQ(TARVDiskGuidGetPostfixNumber("GUID-TWICE", &number, DISK_PORT_USB), 0);
    EXPECT_EQ(number, std::stoi(first));
}

}  // namespace
