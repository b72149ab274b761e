/*
 * Writes the run's images to the MTD partitions with dd, resizing the partitions first when an
 * image does not fit. Balances come from UPDTInitPatchInfo; a negative one leads through
 * ErrUPDTAdjustPartitionSize to UPDTMSysFormat, after which every partition is written again.
 * Partitions without a patch file are then restored from what UPDTBackupOldPartition saved, so
 * that backup has to be made beforehand. Index i must mean the same partition in parts, in
 * patchInfo and in the device names.
 */
#include <syslog.h>

#include <string>

#include "flash_internal.h"
#include "updater/config_update.h"
#include "updater/updater.h"

int UPDTMSysDoPatch(UPDT_RUN *run, const UPDT_FIS_ENTRY *parts, int count, int *repartitioned)
{
    if (run == nullptr || parts == nullptr || repartitioned == nullptr || count < 0 || count > run->nPatchInfo) {
        syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
        return -1;
    }
    // The caller must set *repartitioned to 0 beforehand: this function only ever sets it to 1,
    // and the write loop reads it.
    if (count == 0)
        return 0;
    // The names go into backup paths, so all of them are checked before anything is resized or
    // written.
    for (int i = 0; i < count; ++i)
        if (!updt::flash::NameUsable(updt::flash::FisName(parts[i]), __func__))
            return -1;

    bool negative = false;
    for (int i = 0; i < count; ++i)
        negative = negative || run->patchInfo[i].balance < 0;
    if (negative) {
        syslog(LOG_ERR, "%s(%d): NEED RE-PARTITION!!", __func__, __LINE__);
        if (run->blGroupUpdate) {
            // Without a backup every partition must be written from the patch itself.
            for (int i = 0; i < count; ++i) {
                const std::string file = updt::flash::PatchFile(*run, run->patchInfo[i].szFileName);
                if (!updt::flash::FileLength(file)) {
                    syslog(LOG_ERR, "%s(%d): failed to update. [%s] does not exist", __func__, __LINE__,
                           file.c_str());
                    return -1;
                }
            }
        }
        // The units array below has a fixed size, so only a full set of partitions can be resized.
        bool ok = run->eraseBlockSize != 0 && count == UPDT_MSYS_PARTITIONS &&
                  ErrUPDTAdjustPartitionSize(run, run->patchInfo, count) == 0;
        if (ok) {
            unsigned int units[UPDT_MSYS_PARTITIONS];
            // These sizes already include the blocks moved by the adjustment, so this has to
            // follow it.
            for (int i = 0; i < UPDT_MSYS_PARTITIONS; ++i)
                units[i] = static_cast<unsigned int>(
                    updt::flash::Units(run->patchInfo[i].partitionSize, run->eraseBlockSize));
            ok = UPDTMSysFormat(units, UPDT_MSYS_PARTITIONS) == 0;
        }
        if (!ok) {
            syslog(LOG_ERR, "%s(%d): fail to resize", __func__, __LINE__);
            return -1;
        }
        *repartitioned = 1;
    }

    for (int i = 0; i < count; ++i) {
        const UPDT_PATCH_INFO &item = run->patchInfo[i];
        // After a re-partitioning the present flag no longer matters, since the old contents have
        // to be put back too.
        if (!*repartitioned && !item.present) {
            syslog(LOG_INFO, "%s: skip updating [%s]", __func__, item.szItemName);
            continue;
        }
        std::string source = updt::flash::PatchFile(*run, item.szFileName);
        if (!updt::flash::FileLength(source))
            source = updt::flash::BackupFile(*run, updt::flash::FisName(parts[i]));
        const std::string cmd = updt::flash::DdCommand(source, "/dev/mtd" + std::to_string(i));
        syslog(LOG_INFO, "szCmd=[%s]", cmd.c_str());
        if (UPDTExecute(cmd.c_str()) != 0)
            return -1;
        // Progress starts at 65, and index 3 sets 80.
        UPDTProgressSet('P', 65 + 5 * i);
        syslog(LOG_INFO, "%s: Finish updating [%s]", __func__, item.szItemName);
    }
    return 0;
}
