/*
 * Checks how SMART command codes become device requests on each transport: ATA, SAT, Marvell and
 * SAS. The fake disk answers the requests and records every one in Frames, so a test can compare
 * the exact bytes sent as well as the data returned. Refused codes must leave Frames empty, which
 * shows that nothing reached the device. The last part tests enabling SMART on a SAS disk, with a
 * fake interface function that serves mode pages from memory.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fake_disk.h"
#include "tarv/error.h"

using namespace faketest;
using Bytes = std::vector<unsigned char>;

namespace {

class CommandInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Disks and recorded frames are shared by all tests, so both are emptied before the new
        // disk is added.
        Disks().clear();
        Frames().clear();
        // Points at the entry held by the fake, so a test can change the disk's answers after the
        // descriptor is open.
        disk_ = &AddDisk("/dev/sdq");
        disk_->values = ValuesSector(TypicalAttrs());
        disk_->thresholds = ThresholdsSector();
        disk_->identify = IdentifySector("WD-WCC4N1234567", "82.00A82");
        fd_ = open("/dev/sdq", O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd_, 0);
        tarvtest::SyslogClear();
    }
    void TearDown() override
    {
        close(fd_);
        TARVPlatformSet(nullptr);
    }
    Disk *disk_ = nullptr;
    int fd_ = -1;
};

// An empty inner frame is a request sent without register bytes; an empty outer list means no
// request was sent at all.
struct AtaCase {
    SMART_COMMAND cmd;
    int result;
    std::vector<Bytes> frames;  // register bytes of every HDIO_DRIVE_CMD, in order
};

// The bytes follow the order of HDIO_DRIVE_CMD: command, sector number, feature, sector count.
// Reading the values is thus 0xB0 with feature 0xD0 and one sector. The packet identify fails
// because this disk is not a packet device, but both of its requests are still sent; the codes
// with an empty list are turned down beforehand.
TEST_F(CommandInterface, AtaSendsTheRegistersOfEachCode)
{
    const AtaCase cases[] = {
        {SMART_CMD_ENABLE, 0, {{0xB0, 0x01, 0xD8, 0x00}}},
        {SMART_CMD_READ_VALUES, 0, {{0xB0, 0x00, 0xD0, 0x01}}},
        {SMART_CMD_READ_THRESHOLDS, 0, {{0xB0, 0x01, 0xD1, 0x01}}},
        {SMART_CMD_READ_LOG, 0, {{0xB0, 0x06, 0xD5, 0x01}}},
        {SMART_CMD_CHECK_POWER_MODE, 0, {{0xE5, 0x00, 0x00, 0x00}}},
        {SMART_CMD_STANDBY, 0, {{0xE0, 0x00, 0x00, 0x00}}},
        // The identify codes ask the kernel's identity first (an empty frame).
        {SMART_CMD_IDENTIFY, 0, {{}, {0xEC, 0x00, 0x00, 0x01}}},
        {SMART_CMD_IDENTIFY_PACKET, -1, {{}, {0xA1, 0x00, 0x00, 0x01}}},
        {SMART_CMD_PROBE, 0, {{}}},
        {SMART_CMD_SET_IDLE, -1, {}},
        {SCSI_INQUIRY, -1, {}},
        {static_cast<SMART_COMMAND>(12), -1, {}},
    };
    for (const AtaCase &c : cases) {
        // Recorded frames pile up across calls, so each row starts from none.
        Frames().clear();
        char data[SMART_SECTOR_SIZE] = {};
        EXPECT_EQ(TARVSmartctlATACommandInterface(fd_, c.cmd, data), c.result) << "code " << c.cmd;
        EXPECT_EQ(FrameBytes(), c.frames) << "code " << c.cmd;
    }
}

TEST_F(CommandInterface, AtaReturnsTheDisksData)
{
    char data[SMART_SECTOR_SIZE] = {};
    ASSERT_EQ(TARVSmartctlATACommandInterface(fd_, SMART_CMD_READ_VALUES, data), 0);
    EXPECT_EQ(memcmp(data, disk_->values.data(), SMART_SECTOR_SIZE), 0);

    // The power mode comes back in the sector count register.
    disk_->powerMode = 0x00;
    // A nonzero filler: the expected mode is 0x00, which an untouched zeroed buffer would also
    // show.
    data[0] = 0x55;
    ASSERT_EQ(TARVSmartctlATACommandInterface(fd_, SMART_CMD_CHECK_POWER_MODE, data), 0);
    EXPECT_EQ(static_cast<unsigned char>(data[0]), 0x00);
}

TEST_F(CommandInterface, AtaIdentifyOfAPacketDeviceSendsThePacketCommand)
{
    // The same identify code now has to end in command 0xA1 instead of 0xEC, so callers need not
    // know which kind of device they have.
    disk_->packetDevice = true;
    char data[SMART_SECTOR_SIZE] = {};
    ASSERT_EQ(TARVSmartctlATACommandInterface(fd_, SMART_CMD_IDENTIFY, data), 0);
    EXPECT_EQ(FrameBytes(), (std::vector<Bytes>{{}, {0xA1, 0x00, 0x00, 0x01}}));
    EXPECT_EQ(memcmp(data, disk_->identify.data(), SMART_SECTOR_SIZE), 0);
}

TEST_F(CommandInterface, AtaFailuresAndTheProbe)
{
    disk_->failAll = true;
    TLIBCErrSetCode(0);
    char data[SMART_SECTOR_SIZE] = {};
    EXPECT_EQ(TARVSmartctlATACommandInterface(fd_, SMART_CMD_READ_VALUES, data), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_IO);

    // The probe only asks whether the driver knows the request: EINVAL says it does.
    disk_->probeErrno = EINVAL;
    // The probe passes no buffer, so the code must not touch data for this command.
    EXPECT_EQ(TARVSmartctlATACommandInterface(fd_, SMART_CMD_PROBE, nullptr), 0);
    disk_->probeErrno = ENOTTY;
    EXPECT_EQ(TARVSmartctlATACommandInterface(fd_, SMART_CMD_PROBE, nullptr), -1);
}

TEST_F(CommandInterface, SatBuildsAtaPassThroughBlocks)
{
    // Byte 0 is ATA PASS-THROUGH (16). Byte 1 is the protocol shifted left by one: 3 (no data)
    // gives 0x06, 4 (PIO data-in) gives 0x08. Bytes 4, 6, 8 and 14 carry feature, sector count,
    // LBA low and command. In byte 2 the power mode check adds 0x20 to 0x0C, which asks for the
    // registers back; without it there would be no mode to return.
    struct Case {
        SMART_COMMAND cmd;
        Bytes cdb;
        bool dataIn;
    } cases[] = {
        {SMART_CMD_ENABLE,
         {0x85, 0x06, 0x0C, 0, 0xD8, 0, 0x00, 0, 0x01, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}, false},
        {SMART_CMD_READ_VALUES,
         {0x85, 0x08, 0x0E, 0, 0xD0, 0, 0x01, 0, 0x00, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}, true},
        {SMART_CMD_READ_THRESHOLDS,
         {0x85, 0x08, 0x0E, 0, 0xD1, 0, 0x01, 0, 0x01, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}, true},
        {SMART_CMD_CHECK_POWER_MODE,
         {0x85, 0x06, 0x2C, 0, 0x00, 0, 0x00, 0, 0x00, 0, 0x00, 0, 0x00, 0, 0xE5, 0}, false},
        {SMART_CMD_STANDBY,
         {0x85, 0x06, 0x0C, 0, 0x00, 0, 0x00, 0, 0x00, 0, 0x00, 0, 0x00, 0, 0xE0, 0}, false},
        {SMART_CMD_IDENTIFY,
         {0x85, 0x08, 0x0E, 0, 0x00, 0, 0x01, 0, 0x00, 0, 0x00, 0, 0x00, 0, 0xEC, 0}, true},
    };
    for (const Case &c : cases) {
        Frames().clear();
        char data[SMART_SECTOR_SIZE];
        memset(data, 0x5A, sizeof(data));
        ASSERT_EQ(TARVSmartctlSATCommandInterface(fd_, c.cmd, data), 0) << "code " << c.cmd;
        // Identify, too, is a single request here, unlike the ATA path, which asks for the
        // kernel's identity first.
        ASSERT_EQ(Frames().size(), 1u);
        const Frame &f = Frames()[0];
        EXPECT_EQ(f.request, tarv::kSgIo);
        EXPECT_EQ(f.bytes, c.cdb) << "code " << c.cmd;
        EXPECT_EQ(f.hdr.interface_id, 'S');
        EXPECT_EQ(f.hdr.cmd_len, 16);
        EXPECT_EQ(f.hdr.mx_sb_len, 32);
        EXPECT_EQ(f.hdr.timeout, 20000u);
        // Direction and length must agree: one 512-byte sector in for reading commands, no
        // transfer and length 0 for the rest.
        EXPECT_EQ(f.hdr.dxfer_direction, c.dataIn ? SG_DXFER_FROM_DEV : SG_DXFER_NONE);
        EXPECT_EQ(f.hdr.dxfer_len, c.dataIn ? 512u : 0u);
    }
    char data[SMART_SECTOR_SIZE] = {};
    ASSERT_EQ(TARVSmartctlSATCommandInterface(fd_, SMART_CMD_READ_VALUES, data), 0);
    EXPECT_EQ(memcmp(data, disk_->values.data(), SMART_SECTOR_SIZE), 0);
    // The power mode is the sector count of the returned registers.
    disk_->powerMode = 0x80;
    ASSERT_EQ(TARVSmartctlSATCommandInterface(fd_, SMART_CMD_CHECK_POWER_MODE, data), 0);
    EXPECT_EQ(static_cast<unsigned char>(data[0]), 0x80);
}

TEST_F(CommandInterface, SatRefusesUnknownCodesAndReportsFailures)
{
    char data[SMART_SECTOR_SIZE] = {};
    for (int code : {5, 10, 12, 20}) {
        Frames().clear();
        EXPECT_EQ(TARVSmartctlSATCommandInterface(fd_, static_cast<SMART_COMMAND>(code), data), -1);
        EXPECT_TRUE(Frames().empty());
        // The space after the number keeps a code from matching as the start of a longer one, such
        // as 12 within 120.
        EXPECT_TRUE(tarvtest::SyslogContains("unknown command:" + std::to_string(code) + " ")) << code;
    }
    // Unlike the ATA probe, this one succeeds without sending a request.
    EXPECT_EQ(TARVSmartctlSATCommandInterface(fd_, SMART_CMD_PROBE, nullptr), 0);
    EXPECT_TRUE(Frames().empty());

    disk_->failAll = true;
    EXPECT_EQ(TARVSmartctlSATCommandInterface(fd_, SMART_CMD_READ_VALUES, data), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("sat ioctl HDIO_DRIVE_CMD error"));
}

TEST_F(CommandInterface, MarvellSendsTheVendorRequest)
{
    char data[SMART_SECTOR_SIZE] = {};
    ASSERT_EQ(TARVSmartctlMarvellCommandInterface(fd_, SMART_CMD_READ_VALUES, data), 0);
    ASSERT_EQ(Frames().size(), 1u);
    // Request 1 is SCSI_IOCTL_SEND_COMMAND, the name the failure message below uses.
    EXPECT_EQ(Frames()[0].request, 1u);
    // Two 32-bit lengths of 540, then the command bytes.
    EXPECT_EQ(Frames()[0].bytes, (Bytes{0x1C, 0x02, 0, 0, 0x1C, 0x02, 0, 0,  //
                                        0x0C, 0, 0, 0, 0x06, 0, 0xB0, 0x00, 0xD0, 0x01}));
    EXPECT_EQ(memcmp(data, disk_->values.data(), SMART_SECTOR_SIZE), 0);

    // The idle timer comes from the caller's first byte.
    Frames().clear();
    // For this code data is input: its first byte must be set before the call and goes out as the
    // last byte of the frame, the sector count.
    data[0] = 0x78;
    ASSERT_EQ(TARVSmartctlMarvellCommandInterface(fd_, SMART_CMD_SET_IDLE, data), 0);
    EXPECT_EQ(Bytes(Frames()[0].bytes.begin() + 14, Frames()[0].bytes.end()), (Bytes{0xE3, 0, 0, 0x78}));

    disk_->powerMode = 0x00;
    // The same byte is output for the power mode, so it is filled with something other than the
    // expected 0x00.
    data[0] = 0x55;
    ASSERT_EQ(TARVSmartctlMarvellCommandInterface(fd_, SMART_CMD_CHECK_POWER_MODE, data), 0);
    EXPECT_EQ(data[0], 0x00);

    EXPECT_EQ(TARVSmartctlMarvellCommandInterface(fd_, SCSI_INQUIRY, data), -1);
    disk_->probeErrno = EINVAL;
    EXPECT_EQ(TARVSmartctlMarvellCommandInterface(fd_, SMART_CMD_PROBE, nullptr), 0);
    // Comes last because it makes the disk's later commands fail as well.
    disk_->failAll = true;
    EXPECT_EQ(TARVSmartctlMarvellCommandInterface(fd_, SMART_CMD_READ_VALUES, data), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("marvell ioctl SCSI_IOCTL_SEND_COMMAND error"));
}

TEST_F(CommandInterface, SasIsAStub)
{
    char data[SMART_SECTOR_SIZE] = {};
    // The call fails without sending anything, so callers cannot use this interface to reach a SAS
    // disk.
    EXPECT_EQ(TARVSmartctlSASCommandInterface(fd_, SMART_CMD_READ_VALUES, data), -1);
    EXPECT_TRUE(Frames().empty());
}

// A SAS disk's mode pages as a fake interface hands them out.
struct SasPages {
    // current and changeable are what the fake returns; selected keeps the last block written by a
    // mode select, for the test to inspect.
    unsigned char current[512] = {}, changeable[512] = {}, selected[512] = {};
    // The command code that should fail; -1 matches none of the codes used, so by default nothing
    // fails.
    int failAt = -1;
};
// Global because the interface is a plain function pointer with no argument for context. A test
// must reset it before use.
SasPages g_sas;

// Ignores the descriptor, so callers may pass any number. Each call moves 512 bytes, which is why
// the pages are that size.
int FakeSas(int, SMART_COMMAND cmd, char *data)
{
    if (static_cast<int>(cmd) == g_sas.failAt)
        return -1;
    if (cmd == SCSI_MOD_SENSE_CURRENT)
        memcpy(data, g_sas.current, 512);
    else if (cmd == SCSI_MOD_SENSE_CHANGABLE)
        memcpy(data, g_sas.changeable, 512);
    else if (cmd == SCSI_MODE_SELECT)
        memcpy(g_sas.selected, data, 512);
    else
        return -1;
    return 0;
}

TEST(SasSmartEnable, SetsTheExceptionsPageWithinWhatTheDiskLetsChange)
{
    g_sas = SasPages{};
    // Mode parameter header, an 8-byte block descriptor, then page 0x1C at byte 12.
    const unsigned char header[] = {0x1F, 0x00, 0x10, 0x08};
    memcpy(g_sas.current, header, sizeof(header));
    const unsigned char page[] = {0x1C, 0x0A, 0x08, 0x03, 0, 0, 0x17, 0x70, 0, 0, 0, 0x05};
    memcpy(g_sas.current + 12, page, sizeof(page));
    // A set bit is one the disk lets change. The result is (current & ~mask) | (wanted & mask):
    // byte 3 has current 0x03 and mask 0x0F, so its low half becomes 6 and the byte 0x06; byte 2
    // loses its 0x08, which lies within 0x8C.
    const unsigned char mask[] = {0x00, 0x00, 0x8C, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF};
    memcpy(g_sas.changeable + 12, mask, sizeof(mask));

    ASSERT_EQ(tarv::SmartScsiEnable(3, FakeSas), 0);
    EXPECT_EQ(g_sas.selected[2], 0x00);  // DPOFUA cleared
    const unsigned char want[] = {0x1C, 0x0A, 0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0x01};
    // Offset 12 is the 4-byte header plus the 8-byte block descriptor, and 24 ends the 12-byte
    // page.
    EXPECT_EQ(Bytes(g_sas.selected + 12, g_sas.selected + 24), Bytes(want, want + sizeof(want)));

    // With nothing changeable every byte keeps its current value.
    memset(g_sas.changeable, 0, sizeof(g_sas.changeable));
    ASSERT_EQ(tarv::SmartScsiEnable(3, FakeSas), 0);
    EXPECT_EQ(Bytes(g_sas.selected + 12, g_sas.selected + 24), Bytes(page, page + sizeof(page)));

    tarvtest::SyslogClear();
    // Makes one command code fail per round. Any failing step must make the whole call return -1,
    // and since the log is not cleared in between, all the messages can be checked after the loop.
    for (int failAt : {19, 20, 18}) {
        g_sas.failAt = failAt;
        EXPECT_EQ(tarv::SmartScsiEnable(3, FakeSas), -1);
    }
    EXPECT_TRUE(tarvtest::SyslogContains("sas_command_interface SCSI_MOD_SENSE_CURRENT failed."));
    EXPECT_TRUE(tarvtest::SyslogContains("sas_command_interface SCSI_MOD_SENSE_CHANGABLE failed."));
    EXPECT_TRUE(tarvtest::SyslogContains("sas_command_interface SCSI_MODE_SELECT failed."));
    EXPECT_TRUE(tarvtest::SyslogContains("ScsiSmartEnable failed."));
}

}  // namespace
