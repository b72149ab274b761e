/*
 * Writes the backup files back to their flash partitions, one dd command each, after restoring the
 * recorded partition sizes if the layout had been changed.
 */
#include <syslog.h>

#include <string>

#include "flash_internal.h"
#include "updater/config_update.h"
#include "updater/updater.h"

// Record i goes to /dev/mtd<i>, so the order of parts matters. A repartitioned flash needs the
// full set of records, because the new layout is built from all of them.
int UPDTMSysRollBack(UPDT_RUN *run, const UPDT_FIS_ENTRY *parts, int count, int repartitioned)
{
    if (run == nullptr || parts == nullptr || count <= 0 || (repartitioned == 1 && count != UPDT_MSYS_PARTITIONS)) {
        syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
        return -1;
    }
    // Every name is checked before the flash is touched; a bad one met in the copy loop would stop
    // the roll-back with the flash already reformatted.
    for (int i = 0; i < count; ++i)
        if (!updt::flash::NameUsable(updt::flash::FisName(parts[i]), __func__))
            return -1;
    if (repartitioned == 1) {
        // The erase size of the fixed layout, also when no item table was filled.
        const uint32_t erase = run->eraseBlockSize != 0 ? run->eraseBlockSize : UPDT_MSYS_ERASE_SIZE;
        unsigned int units[UPDT_MSYS_PARTITIONS];
        for (int i = 0; i < UPDT_MSYS_PARTITIONS; ++i)
            units[i] = static_cast<unsigned int>(updt::flash::Units(parts[i].size, erase));
        if (UPDTMSysFormat(units, UPDT_MSYS_PARTITIONS) != 0) {
            syslog(LOG_ERR, "%s(%d): fail to resize", __func__, __LINE__);
            return -1;
        }
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = updt::flash::FisName(parts[i]);
        const std::string cmd =
            updt::flash::DdCommand(updt::flash::BackupFile(*run, name), "/dev/mtd" + std::to_string(i));
        syslog(LOG_INFO, "%s(%d): command=[%s]", __func__, __LINE__, cmd.c_str());
        // The first failed copy ends the roll-back, leaving the partitions after it unwritten.
        if (UPDTExecute(cmd.c_str()) != 0)
            return -1;
        // Progress starts at 65 and grows by 5 per partition, so the third one reports 75.
        UPDTProgressSet('P', 65 + 5 * i);
        syslog(LOG_INFO, "%s: Finish updating [%s]", __func__, name.c_str());
    }
    return 0;
}
