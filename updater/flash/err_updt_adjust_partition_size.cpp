/*
 * Finds room for images that need more erase blocks than their partition has, by taking spare
 * blocks from other partitions. The first pass only moves counts between the items' balance and
 * blockDelta; the second turns the net changes into start addresses and sizes. The second pass
 * carries a running shift, so the items must be in flash order.
 */
#include <strings.h>
#include <syslog.h>

#include "flash_internal.h"

namespace {

bool CanGive(const UPDT_PATCH_INFO &item)
{
    return UPDTIsFixedPartition(item.szItemName) == 0 &&
           (item.szItemName == nullptr || strcasecmp(item.szItemName, UPDT_REDBOOT_IMAGE) != 0);
}

}  // namespace

int ErrUPDTAdjustPartitionSize(UPDT_RUN *run, UPDT_PATCH_INFO *items, int count)
{
    if (run == nullptr || items == nullptr || count <= 0 || run->eraseBlockSize == 0) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        // One block moves per round, from the item with the largest balance at that moment, the
        // first one on a tie. Balances -2, 3, 2 end as 0, 1, 2 with deltas +2, -2, 0.
        while (items[i].balance < 0) {
            int donor = -1;
            for (int j = 0; j < count; ++j)
                if (j != i && CanGive(items[j]) && (donor < 0 || items[j].balance > items[donor].balance))
                    donor = j;
            if (donor < 0 || items[donor].balance < 1) {
                syslog(LOG_ERR, "%s(%d): negative balance", __func__, __LINE__);
                return -1;
            }
            --items[donor].balance;
            --items[donor].blockDelta;
            ++items[i].balance;
            ++items[i].blockDelta;
        }
    }
    // The later partitions move by the blocks the earlier ones gained or gave. The fixed
    // ones keep their starts: after a re-partitioning every item is written again.
    int64_t shift = 0;
    const int64_t erase = run->eraseBlockSize;
    for (int i = 0; i < count; ++i) {
        UPDT_PATCH_INFO &item = items[i];
        if (UPDTIsFixedPartition(item.szItemName) || (shift == 0 && item.blockDelta == 0))
            continue;
        // The shift holds only the deltas of earlier items. With deltas +2, -2, 0 the first start
        // stays, the second moves up two blocks, and the third is left untouched.
        item.flashStart = static_cast<uint32_t>(item.flashStart + shift * erase);
        item.partitionSize = static_cast<uint32_t>(item.partitionSize + int64_t{item.blockDelta} * erase);
        item.present = 1;
        shift += item.blockDelta;
    }
    return 0;
}
