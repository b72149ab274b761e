/*
 * Sends one command to a disk through the platform's diskIoctl and copies the reply to data. A
 * probe is answered first without a table row; other commands take their registers from
 * SmartCommandRowGet. Returns 0, or -1 on failure.
 */
#include <cerrno>
#include <cstring>

#include "smartctl_internal.h"
#include "tarv/error.h"
#include "tarv/platform.h"

int TARVSmartctlATACommandInterface(int fd, SMART_COMMAND cmd, char *data)
{
    const TARV_PLATFORM *platform = TARVPlatformGet();
    if (cmd == SMART_CMD_PROBE) {
        // Only whether the driver knows the request matters; EINVAL means it does.
        if (platform->diskIoctl(fd, tarv::kHdioDriveCmd, nullptr) == 0 || errno == EINVAL)
            return 0;
        TLIBC_ERR_SET(TLIB_ERR_IO);
        return -1;
    }
    const tarv::SmartCommandRow *row = tarv::SmartCommandRowGet(cmd);
    // Setting the idle timer needs a count from the caller, which these parameters cannot carry.
    if (row == nullptr || cmd == SMART_CMD_SET_IDLE)
        return -1;
    // Commands that return nothing may pass null, as TARVSmartctlEnable does.
    if (data == nullptr && (row->dataIn || cmd == SMART_CMD_CHECK_POWER_MODE)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }

    unsigned char command = row->command;
    if (cmd == SMART_CMD_IDENTIFY || cmd == SMART_CMD_IDENTIFY_PACKET) {
        // A packet device (bit 15 of the first identity word) answers only the other one.
        unsigned short identity[SMART_SECTOR_SIZE / 2] = {};
        // The swap works both ways, and if the identity request fails the command goes out as
        // asked.
        if (platform->diskIoctl(fd, tarv::kHdioGetIdentity, identity) == 0 && (identity[0] & 0x8000))
            command = cmd == SMART_CMD_IDENTIFY ? tarv::kAtaIdentifyPacket : tarv::kAtaIdentify;
    }

    // HDIO_DRIVE_CMD uses one buffer both ways: four register bytes in front, the returned sector
    // from byte 4.
    unsigned char buf[4 + SMART_SECTOR_SIZE] = {};
    buf[0] = command;
    buf[1] = row->lbaLow;
    buf[2] = row->features;
    buf[3] = row->count;
    if (platform->diskIoctl(fd, tarv::kHdioDriveCmd, buf) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_IO);
        return -1;
    }
    // The driver returns the sector count register in byte 2, and that register carries the power
    // mode.
    if (cmd == SMART_CMD_CHECK_POWER_MODE)
        data[0] = static_cast<char>(buf[2]);
    else if (row->dataIn)
        memcpy(data, buf + 4, SMART_SECTOR_SIZE);
    return 0;
}
