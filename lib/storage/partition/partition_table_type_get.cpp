/*
 * Tells GPT, ms-dos and missing partition tables apart from the disk's first sector alone; the GPT
 * header itself is not read.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/disk.h"
#include "tarv/error.h"
#include "tarv/partition.h"

int TARVPartitionTableTypeGet(const char *szDisk, int *pType)
{
    if (szDisk == nullptr || pType == nullptr) {
        TARV_LOG(LOG_ERR, "TARVReadOneSectorF");
        return -1;
    }
    unsigned char sector[DISK_SECTOR_SIZE];
    if (TARVReadOneSectorFromDev(szDisk, 0, reinterpret_cast<char *>(sector)) != 0) {
        TARV_LOG(LOG_ERR, "TARVReadOneSectorFromDev failed. szDevPath=[%s], errno=[0x%04X]",
                 szDisk, TLIBCErrGet());
        return -1;
    }
    int type = PARTITION_TABLE_NONE;
    if (sector[510] == 0x55 && sector[511] == 0xAA) {
        type = PARTITION_TABLE_MSDOS;
        for (int i = 0; i < 4; ++i) {
            // Offset 450 is the type byte of the first 16-byte entry, so the loop reads 450, 466,
            // 482 and 498. One protective 0xEE entry is enough.
            if (sector[450 + 16 * i] == 0xEE)
                type = PARTITION_TABLE_GPT;
        }
    }
    TARV_LOG(LOG_ERR, "pTable %d", type);
    *pType = type;
    return 0;
}
