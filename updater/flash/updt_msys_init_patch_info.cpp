/*
 * Fills the run's item table by pairing each patch file with the partition record of the same
 * index, then checks that the data of all items together fit the flash. The block counts, balances
 * and the final total all use the one erase size stored in the run at the start.
 */
#include <syslog.h>

#include <string>

#include "flash_internal.h"

// Records beyond nPatchInfo are ignored. The items are filled in before the total is checked, so
// they hold the new values even when the result is -1.
int UPDTMSysInitPatchInfo(UPDT_RUN *run, const UPDT_FIS_ENTRY *parts, int count)
{
    if (run == nullptr || parts == nullptr || count < run->nPatchInfo) {
        syslog(LOG_ERR, "%s(%d): parameter error ", __func__, __LINE__);
        return -1;
    }
    run->eraseBlockSize = UPDT_MSYS_ERASE_SIZE;
    syslog(LOG_INFO, "Available flash units = %d blocks, eraseblock = %d bytes", UPDT_MSYS_ERASE_UNITS,
           UPDT_MSYS_ERASE_SIZE);
    uint64_t total = 0;
    for (int i = 0; i < run->nPatchInfo; ++i) {
        UPDT_PATCH_INFO &item = run->patchInfo[i];
        const UPDT_FIS_ENTRY &rec = parts[i];
        const std::optional<uint64_t> length = updt::flash::FileLength(updt::flash::PatchFile(*run, item.szFileName));
        uint64_t dataSize;
        // A missing file is logged but is no failure: the length of the data recorded for the
        // partition is used instead, so its blocks still count towards the total.
        if (!length) {
            syslog(LOG_ERR, "%s(%d): file [%s] not included in the patch package ", __func__, __LINE__,
                   item.szFileName);
            dataSize = rec.dataLength;
            item.present = 0;
        } else {
            dataSize = *length;
            item.present = 1;
        }
        const uint64_t blocks = updt::flash::Units(dataSize, UPDT_MSYS_ERASE_SIZE);
        item.dataSize = static_cast<uint32_t>(dataSize);
        item.partitionSize = rec.size;
        // Both sides are made signed before subtracting, since the balance may be negative: a
        // partition of 10 blocks with data of 12 gives -2. That is only recorded here; the total
        // alone decides the result.
        item.balance = static_cast<int32_t>(static_cast<int64_t>(rec.size / UPDT_MSYS_ERASE_SIZE) -
                                            static_cast<int64_t>(blocks));
        item.flashStart = rec.flashBase;
        item.blockDelta = 0;
        total += blocks;
        syslog(LOG_INFO,
               "PATCHINFO: partition[%s] file[%s] start = [0x%08X] size[0x%d] datalen=[0x%08lX] nblock[%d] "
               "balance[%d] fneedupdate[%d]",
               item.szItemName, item.szFileName, item.flashStart, item.partitionSize,
               static_cast<unsigned long>(dataSize), static_cast<int>(blocks), item.balance, item.present);
    }
    if (total > UPDT_MSYS_ERASE_UNITS) {
        syslog(LOG_ERR, "%s(%d): the binary size exceeds flash size limit(total = %d blocks)", __func__, __LINE__,
               static_cast<int>(total));
        return -1;
    }
    return 0;
}
