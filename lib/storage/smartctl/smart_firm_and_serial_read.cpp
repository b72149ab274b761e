/*
 * Reads a disk's firmware version and serial number as text. After the parameter check it opens
 * the disk, enables SMART and picks the command interface. A SAS disk then answers two separate
 * SCSI queries, while other disks deliver one identify sector that holds both fields. The
 * descriptor closes on return.
 */
#include <fcntl.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/smartctl.h"

namespace {

// Word n starts at byte 2n, so word 10 starts at byte 20 and ten words take 20 bytes; the firmware
// field follows the same rule.
constexpr int kSerialOffset = 20;    // words 10-19
constexpr int kSerialLength = 20;
constexpr int kFirmwareOffset = 46;  // words 23-26
constexpr int kFirmwareLength = 8;

// The serial number is fetched first, so a failed inquiry returns -1 with szSerial already filled.
int SasFirmAndSerialRead(int fd, SMART_COMMAND_INTERFACE iface, char *szFirm, int cbFirm, char *szSerial,
                         int cbSerial)
{
    unsigned char buf[SMART_SECTOR_SIZE] = {};
    if (iface(fd, SCSI_SERIAL_NUMBER, reinterpret_cast<char *>(buf)) != 0) {
        TARV_LOG(LOG_ERR, "sas_command_interface get temp failed.");
        return -1;
    }
    // Byte 3 holds the length of the serial number that starts at byte 4: length 8 puts the NUL at
    // byte 12. The largest length, 255, gives index 259, still inside the sector.
    buf[4 + buf[3]] = '\0';
    snprintf(szSerial, static_cast<size_t>(cbSerial), "%s", reinterpret_cast<char *>(buf + 4));
    // Keeps bytes of the serial reply from showing up behind a shorter inquiry reply.
    memset(buf, 0, sizeof(buf));
    if (iface(fd, SCSI_INQUIRY, reinterpret_cast<char *>(buf)) != 0) {
        TARV_LOG(LOG_ERR, "sas_command_interface get temp failed.");
        return -1;
    }
    // The field has no NUL of its own, so the precision ends the copy after four characters.
    snprintf(szFirm, static_cast<size_t>(cbFirm), "%.4s", reinterpret_cast<char *>(buf + 32));
    return 0;
}

}  // namespace

int SmartFirmAndSerialRead(const char *szDevPath, char *szFirm, int cbFirm, char *szSerial, int cbSerial)
{
    // Each buffer must exceed its field by one byte for the NUL, so at least 9 and 21 bytes.
    // SmartIdentifyStringCopy is not told the buffer sizes and relies on this check.
    if (szDevPath == nullptr || szFirm == nullptr || szSerial == nullptr || cbFirm <= kFirmwareLength ||
        cbSerial <= kSerialLength) {
        syslog(LOG_ERR, "%s(%d) bad parameter", __func__, __LINE__);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::UniqueFd fd(open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "%s(%d) open device %s fail", __func__, __LINE__, szDevPath);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    if (TARVSmartctlEnable(szDevPath, fd.get()) != 0) {
        syslog(LOG_ERR, "%s(%d) enable smart %s fail", __func__, __LINE__, szDevPath);
        return -1;
    }

    SMART_COMMAND_INTERFACE iface = SmartCommandInterfaceGet(szDevPath);
    if (iface == TARVSmartctlSASCommandInterface) {
        if (SasFirmAndSerialRead(fd.get(), iface, szFirm, cbFirm, szSerial, cbSerial) != 0) {
            syslog(LOG_ERR, "%s(%d) AtaSmartFirmAndSerialRead fail", __func__, __LINE__);
            return -1;
        }
        return 0;
    }

    unsigned char identify[SMART_SECTOR_SIZE] = {};
    char *sector = reinterpret_cast<char *>(identify);
    // A packet device may refuse the plain identify, so the packet form is tried when the first
    // fails; a success skips the second.
    bool ok = iface(fd.get(), SMART_CMD_IDENTIFY, sector) == 0 ||
              iface(fd.get(), SMART_CMD_IDENTIFY_PACKET, sector) == 0;
    // Byte 510 = 0xA5 says byte 511 makes the sector sum to 0.
    if (ok && identify[510] == 0xA5 && SmartSectorChecksum(identify) != 0) {
        syslog(LOG_ERR, "Read identify failed\n");
        ok = false;
    }
    if (!ok) {
        syslog(LOG_ERR, "%s(%d) AtaSmartFirmAndSerialRead fail", __func__, __LINE__);
        return -1;
    }
    SmartIdentifyStringCopy(szSerial, sector + kSerialOffset, kSerialLength);
    SmartIdentifyStringCopy(szFirm, sector + kFirmwareOffset, kFirmwareLength);
    return 0;
}
