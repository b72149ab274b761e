/*
 * Saves each listed partition to a file in the patch directory's backup folder, with one dd run
 * per partition and the device looked up by name. UPDTMSysDoPatch later reads these files back,
 * under the same names, for partitions the patch has no image for. The first failure ends the
 * backup.
 */
#include <syslog.h>

#include <string>

#include "common/shell_quote.h"
#include "flash_internal.h"
#include "updater/config_update.h"
#include "updater/updater.h"

int UPDTBackupOldPartition(UPDT_RUN *run, const UPDT_FIS_ENTRY *parts, int count)
{
    if (run == nullptr || parts == nullptr || count <= 0) {
        syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
        return -1;
    }
    // All names are checked before the old backup is removed, so a bad record leaves that backup
    // as it was.
    for (int i = 0; i < count; ++i)
        if (!updt::flash::NameUsable(updt::flash::FisName(parts[i]), __func__))
            return -1;
    const std::string dir = tarv::ShellQuote(std::string(run->szPatchDir) + "/" UPDT_FLASH_BACKUP_DIR);
    const std::string cmd = "/bin/rm -rf " + dir + "; /bin/mkdir -p " + dir;
    syslog(LOG_INFO, "szCmd=[%s]", cmd.c_str());
    if (UPDTExecute(cmd.c_str()) != 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        const std::string name = updt::flash::FisName(parts[i]);
        const char *device = SzUPDTGetDeviceByName(run, name.c_str());
        if (device == nullptr) {
            syslog(LOG_ERR, "%s(%d): fail to get device path", __func__, __LINE__);
            return -1;
        }
        const std::string dd = updt::flash::DdCommand(device, updt::flash::BackupFile(*run, name));
        syslog(LOG_INFO, "%s(%d): command=[%s]", __func__, __LINE__, dd.c_str());
        if (UPDTExecute(dd.c_str()) != 0)
            return -1;
        // Progress starts at 30 and the third partition, index 2, sets 40.
        UPDTProgressSet('P', 30 + 5 * i);
    }
    return 0;
}
