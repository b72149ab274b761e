/*
 * Reads a disk's temperature, either through the SAS interface for controller kind 2 or from the
 * SMART attributes, where 194 is tried before 190. Returns -1 when the disk is not running, a read
 * fails or neither attribute exists, and 0 for readings above 200.
 */
#include <fcntl.h>
#include <syslog.h>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/smartctl.h"

int TARVDiskTemperatureGet(const char *szDevPath)
{
    // The state check comes first, so a disk that is not running is neither opened nor sent a
    // command.
    if (szDevPath == nullptr || !DiskDeviceIsRunning(szDevPath))
        return -1;
    int temperature;
    if (TARVDiskControllerKindGet(szDevPath) == 2) {
        tarv::UniqueFd fd(open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd) {
            TARV_LOG(LOG_ERR, "open %s failed.", szDevPath);
            return -1;
        }
        unsigned char buf[SMART_SECTOR_SIZE] = {};
        if (TARVSmartctlSASCommandInterface(fd.get(), SCSI_TEMPERATURE, reinterpret_cast<char *>(buf)) != 0) {
            TARV_LOG(LOG_ERR, "sas_command_interface get temp failed.");
            return -1;
        }
        temperature = buf[9];
    } else {
        SMART_VALUES values;
        if (SmartDataRead(szDevPath, &values, nullptr) != 0) {
            TARV_LOG(LOG_ERR, "read value %s fail", szDevPath);
            return -1;
        }
        temperature = SmartAttr194TempGet(&values);
        // Here -1 means attribute 194 is absent; a real reading of 0 does not start the fallback.
        if (temperature == -1)
            temperature = SmartAttr190TempGet(&values);
    }
    // Readings this high come from disks that keep something else in the raw value.
    return temperature > 200 ? 0 : temperature;
}
