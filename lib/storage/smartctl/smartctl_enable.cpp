/*
 * Switches SMART on for an open disk. Most interfaces take a single enable command, while a SAS
 * disk has a mode page read, changed and written back. SmartDataRead calls this after a failed
 * read, SmartFirmAndSerialRead before it identifies the disk.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "smartctl_internal.h"
#include "tarv/error.h"

namespace tarv {

// Sets the informational-exceptions control page: warnings on, exceptions enabled,
// reported on request, one report; bytes the disk does not let change keep their
// current value.
int SmartScsiEnable(int fd, SMART_COMMAND_INTERFACE iface)
{
    unsigned char current[SMART_SECTOR_SIZE] = {};
    unsigned char changeable[SMART_SECTOR_SIZE] = {};
    unsigned char out[SMART_SECTOR_SIZE] = {};
    if (iface(fd, SCSI_MOD_SENSE_CURRENT, reinterpret_cast<char *>(current)) != 0) {
        TARV_LOG(LOG_ERR, "sas_command_interface SCSI_MOD_SENSE_CURRENT failed.");
        TARV_LOG(LOG_ERR, "ScsiSmartEnable failed.");
        return -1;
    }
    if (iface(fd, SCSI_MOD_SENSE_CHANGABLE, reinterpret_cast<char *>(changeable)) != 0) {
        TARV_LOG(LOG_ERR, "sas_command_interface SCSI_MOD_SENSE_CHANGABLE failed.");
        TARV_LOG(LOG_ERR, "ScsiSmartEnable failed.");
        return -1;
    }
    memcpy(out, current, 64);
    // The header takes four bytes and its last one gives the length of the descriptors, so a
    // length of 8 puts the page at byte 12.
    const size_t page = static_cast<size_t>(current[3]) + 4;  // after the block descriptors
    out[2] &= static_cast<unsigned char>(~0x10);
    out[page + 2] = 0x10;
    out[page + 3] = 6;
    // Page bytes 4 to 7 are the interval timer and 8 to 11 the report count, high byte first, so
    // zeros followed by 1 mean no interval and one report.
    for (size_t i = page + 4; i <= page + 10; ++i)
        out[i] = 0;
    out[page + 11] = 1;
    // A mask of 0x18 lets the new 0x10 through; a mask of 0 sends the current byte back unchanged.
    out[page + 2] = changeable[page + 2] != 0 ? (changeable[page + 2] & out[page + 2]) : current[page + 2];
    // A disk may reject the whole page if a byte it holds fixed arrives with another value.
    for (size_t i = page + 3; i <= page + 11; ++i)
        if (changeable[i] == 0)
            out[i] = current[i];
    if (iface(fd, SCSI_MODE_SELECT, reinterpret_cast<char *>(out)) != 0) {
        TARV_LOG(LOG_ERR, "sas_command_interface SCSI_MODE_SELECT failed.");
        TARV_LOG(LOG_ERR, "ScsiSmartEnable failed.");
        return -1;
    }
    return 0;
}

}  // namespace tarv

int TARVSmartctlEnable(const char *szDevPath, int fd)
{
    SMART_COMMAND_INTERFACE iface = SmartCommandInterfaceGet(szDevPath);
    // The SAS function takes SCSI codes, so it must not be given SMART_CMD_ENABLE.
    if (iface == TARVSmartctlSASCommandInterface)
        return tarv::SmartScsiEnable(fd, iface);
    // Enabling returns no data, so no buffer is passed.
    if (iface(fd, SMART_CMD_ENABLE, nullptr) != 0) {
        TARV_LOG(LOG_ERR, "AtaSmartEnable failed.");
        return -1;
    }
    return 0;
}
