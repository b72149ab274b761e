/*
 * Reads the flash layout from the device and turns it into partition records, with names from the
 * run's item table because the layout supplies only numbers.
 */
#include <errno.h>
#include <fcntl.h>
#include <syslog.h>

#include <cstring>

#include "common/fd.h"
#include "tarv/platform.h"
#include "updater/flash_patch.h"

// parts must have room for UPDT_MSYS_PARTITIONS records; success returns that count, not 0.
int UPDTMSysGetPartitionInfo(UPDT_RUN *run, UPDT_FIS_ENTRY *parts)
{
    if (run == nullptr || parts == nullptr) {
        syslog(LOG_ERR, "%s(%d): parameter error", __func__, __LINE__);
        return -1;
    }
    const TARV_PLATFORM *platform = TARVPlatformGet();
    tarv::UniqueFd fd(platform->mtdOpen(UPDT_MSYS_DEVICE, O_RDONLY));
    if (!fd) {
        syslog(LOG_ERR, "%s(%d): fail to open /dev/mtd0, errno = %d", __func__, __LINE__, errno);
        return -1;
    }
    unsigned int layout[2 * UPDT_MSYS_PARTITIONS] = {};
    if (platform->mtdLayoutGet(fd.get(), layout) != 0) {
        syslog(LOG_ERR, "%s(%d): fail to get partition information, errno = %d", __func__, __LINE__, errno);
        return -1;
    }
    uint32_t base = 0;
    for (int i = 0; i < UPDT_MSYS_PARTITIONS; ++i) {
        UPDT_FIS_ENTRY &p = parts[i];
        memset(&p, 0, sizeof(p));
        // Partitions past the end of the item table keep the empty name left by memset.
        const char *name = i < run->nPatchInfo ? run->patchInfo[i].szItemName : nullptr;
        if (name != nullptr)
            strncpy(p.name, name, sizeof(p.name));
        p.size = layout[2 * i];
        p.dataLength = layout[2 * i + 1];
        // Start addresses are summed from the sizes, taking the partitions to lie back to back
        // from 0: sizes 0x40000 and 0x80000 give starts 0 and 0x40000, and 0xC0000 for the third.
        p.flashBase = base;
        base += p.size;
    }
    return UPDT_MSYS_PARTITIONS;
}
