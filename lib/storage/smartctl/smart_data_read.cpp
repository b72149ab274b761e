/*
 * Reads a disk's SMART values and, if pThresholds is given, its thresholds, over one descriptor
 * that closes on return. A failed first read leads to one attempt to enable SMART and one more
 * read. When the thresholds fail the result is -1 although pValues is already filled.
 */
#include <fcntl.h>
#include <syslog.h>

#include "common/fd.h"
#include "tarv/error.h"
#include "tarv/smartctl.h"

int SmartDataRead(const char *szDevPath, SMART_VALUES *pValues, SMART_THRESHOLDS *pThresholds)
{
    if (szDevPath == nullptr || pValues == nullptr) {
        syslog(LOG_ERR, "%s(%d) Bad parameter", __func__, __LINE__);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::UniqueFd fd(open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "%s(%d) open device %s fail", __func__, __LINE__, szDevPath);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    // A disk with S.M.A.R.T. switched off refuses the read until it is switched on.
    if (SmartDataSectorRead(szDevPath, fd.get(), pValues) != 0) {
        // Enabling uses the same open descriptor, and its failure ends the call without a second
        // read.
        if (TARVSmartctlEnable(szDevPath, fd.get()) != 0) {
            syslog(LOG_ERR, "%s(%d) enable smart %s fail", __func__, __LINE__, szDevPath);
            return -1;
        }
        if (SmartDataSectorRead(szDevPath, fd.get(), pValues) != 0) {
            syslog(LOG_ERR, "%s(%d) read value %s fail", __func__, __LINE__, szDevPath);
            return -1;
        }
    }
    if (pThresholds != nullptr) {
        // The SAS test comes first so that an ATA command code never reaches that function, which
        // takes SCSI codes. A threshold sector is accepted only if its bytes sum to 0 modulo 256.
        SMART_COMMAND_INTERFACE iface = SmartCommandInterfaceGet(szDevPath);
        if (iface == TARVSmartctlSASCommandInterface ||
            iface(fd.get(), SMART_CMD_READ_THRESHOLDS, reinterpret_cast<char *>(pThresholds)) != 0 ||
            SmartSectorChecksum(pThresholds) != 0) {
            syslog(LOG_ERR, "%s(%d) read threshhold %s fail", __func__, __LINE__, szDevPath);
            return -1;
        }
    }
    return 0;
}
