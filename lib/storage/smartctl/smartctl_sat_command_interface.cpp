/*
 * Sends one ATA command to a disk behind a SCSI layer as a 16-byte ATA PASS-THROUGH block, handed
 * to the kernel's SG_IO ioctl. The row from SmartCommandRowGet gives the registers and tells
 * whether a sector comes back, which decides the protocol, the transfer bits and the buffer setup
 * together. The answer to a power-mode check is read from the sense data.
 */
#include <scsi/sg.h>
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "smartctl_internal.h"
#include "tarv/error.h"
#include "tarv/platform.h"

namespace {

constexpr unsigned char kAtaPassThrough16 = 0x85;
constexpr unsigned char kProtocolNonData = 3;
constexpr unsigned char kProtocolPioDataIn = 4;
constexpr unsigned int kTimeoutMs = 20000;

}  // namespace

int TARVSmartctlSATCommandInterface(int fd, SMART_COMMAND cmd, char *data)
{
    if (cmd == SMART_CMD_PROBE)
        return 0;
    const tarv::SmartCommandRow *row = tarv::SmartCommandRowGet(cmd);
    // SET_IDLE is refused even when the table has a row for it.
    if (row == nullptr || cmd == SMART_CMD_SET_IDLE) {
        TARV_LOG(LOG_ERR, "unknown command:%d \n", static_cast<int>(cmd));
        return -1;
    }
    if (data == nullptr && (row->dataIn || cmd == SMART_CMD_CHECK_POWER_MODE)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }

    unsigned char cdb[16] = {};
    cdb[0] = kAtaPassThrough16;
    // The protocol field starts at bit 1: 4 << 1 gives 0x08 for a sector read, 3 << 1 gives 0x06
    // without data.
    cdb[1] = static_cast<unsigned char>((row->dataIn ? kProtocolPioDataIn : kProtocolNonData) << 1);
    // 0x0C: transfer in blocks, from the device; 0x02: length in the sector count;
    // 0x20: hand the registers back in the sense data.
    cdb[2] = 0x0C;
    if (row->dataIn)
        cdb[2] += 0x02;
    if (cmd == SMART_CMD_CHECK_POWER_MODE)
        cdb[2] += 0x20;
    cdb[4] = row->features;
    cdb[6] = row->count;
    cdb[8] = row->lbaLow;
    if (row->command == tarv::kAtaSmart) {
        // ATA devices accept a SMART command only with these two values in LBA mid and high.
        cdb[10] = 0x4F;
        cdb[12] = 0xC2;
    }
    cdb[14] = row->command;

    // The status descriptor follows an 8-byte sense header and holds the count at its byte 5,
    // hence index 13 below.
    unsigned char sense[32] = {};
    sg_io_hdr_t hdr;
    memset(&hdr, 0, sizeof(hdr));
    hdr.interface_id = 'S';
    hdr.cmd_len = sizeof(cdb);
    hdr.cmdp = cdb;
    hdr.mx_sb_len = sizeof(sense);
    hdr.sbp = sense;
    hdr.timeout = kTimeoutMs;
    if (row->dataIn) {
        memset(data, 0, SMART_SECTOR_SIZE);
        hdr.dxfer_direction = SG_DXFER_FROM_DEV;
        hdr.dxferp = data;
        hdr.dxfer_len = SMART_SECTOR_SIZE;
    } else {
        hdr.dxfer_direction = SG_DXFER_NONE;
    }
    if (TARVPlatformGet()->diskIoctl(fd, tarv::kSgIo, &hdr) != 0) {
        TARV_LOG(LOG_ERR, "sat ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    // The returned sector count sits in the ATA status return descriptor.
    if (cmd == SMART_CMD_CHECK_POWER_MODE && hdr.sb_len_wr > 0)
        data[0] = static_cast<char>(sense[13]);
    return 0;
}
