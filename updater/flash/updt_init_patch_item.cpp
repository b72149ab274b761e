/*
 * Makes a patch item describe its partition as the FIS record has it, marked not present so that
 * it is written only after a re-partitioning.
 */
#include <syslog.h>

#include "flash_internal.h"

int UPDTInitPatchItem(UPDT_RUN *run, UPDT_PATCH_INFO *item, const UPDT_FIS_ENTRY *entry)
{
    // No erase size yet would divide by zero.
    if (run == nullptr || item == nullptr || entry == nullptr || run->eraseBlockSize == 0) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return -1;
    }
    const uint32_t erase = run->eraseBlockSize;
    item->partitionSize = entry->size;
    item->dataSize = entry->dataLength;
    // With 0x10000-byte blocks, a size of 0x40000 and data of 0x10001 bytes leave 4 - 2 = 2 spare
    // blocks.
    item->balance = static_cast<int32_t>(entry->size / erase) -
                    static_cast<int32_t>(updt::flash::Units(entry->dataLength, erase));
    item->flashStart = entry->flashBase;
    item->blockDelta = 0;
    item->present = 0;
    return 0;
}
