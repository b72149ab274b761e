/*
 * Sends one SMART or ATA command to a disk through the SCSI send-command ioctl, wrapped in the
 * request layout of the Marvell driver. A probe issues the ioctl without a request; for the other
 * codes the row from SmartCommandRowGet supplies the registers. The same buffer then carries the
 * answer back, as a sector or as a single power-mode byte.
 */
#include <syslog.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/log.h"
#include "smartctl_internal.h"
#include "tarv/error.h"
#include "tarv/platform.h"

namespace {

constexpr uint32_t kCommandBytes = 540;

// The vendor request of the Marvell on-chip SATA driver.
struct MarvellRequest {
    uint32_t inLength;
    uint32_t outLength;
    unsigned char bytes[kCommandBytes];
};

}  // namespace

int TARVSmartctlMarvellCommandInterface(int fd, SMART_COMMAND cmd, char *data)
{
    const TARV_PLATFORM *platform = TARVPlatformGet();
    if (cmd == SMART_CMD_PROBE) {
        // EINVAL counts as present, since the probe passes no request; any other error fails the
        // probe.
        if (platform->diskIoctl(fd, tarv::kScsiIoctlSendCommand, nullptr) == 0 || errno == EINVAL)
            return 0;
        TARV_LOG(LOG_ERR, "marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    const tarv::SmartCommandRow *row = tarv::SmartCommandRowGet(cmd);
    if (row == nullptr)
        return -1;
    if (data == nullptr && (row->dataIn || cmd == SMART_CMD_CHECK_POWER_MODE || cmd == SMART_CMD_SET_IDLE)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }

    MarvellRequest req;
    memset(&req, 0, sizeof(req));
    req.inLength = kCommandBytes;
    req.outLength = kCommandBytes;
    req.bytes[0] = 0x0C;
    req.bytes[4] = 6;
    req.bytes[6] = row->command;
    // The LBA byte goes before the features byte, unlike the field order of the row.
    req.bytes[7] = row->lbaLow;
    req.bytes[8] = row->features;
    req.bytes[9] = cmd == SMART_CMD_SET_IDLE ? static_cast<unsigned char>(data[0]) : row->count;
    if (platform->diskIoctl(fd, tarv::kScsiIoctlSendCommand, &req) != 0) {
        TARV_LOG(LOG_ERR, "marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    // Sector data begins at byte 6, so 6 + 512 = 518 of the 540 bytes are used.
    if (cmd == SMART_CMD_CHECK_POWER_MODE)
        data[0] = static_cast<char>(req.bytes[9]);
    else if (row->dataIn)
        memcpy(data, req.bytes + 6, SMART_SECTOR_SIZE);
    return 0;
}
