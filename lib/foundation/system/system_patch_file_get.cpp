// Copies a constant table of patch file names into the caller's buffer and reports how many whole
// slots fit.
#define TARV_SOURCE_NAME "system_patch_file_get.c"

#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "system/system_internal.h"
#include "tarv/system.h"

// Names are padded with NULs to the slot size, so a reader steps by slots, not by string length.
const char SystemPatchFileTable[TARV_SYSTEM_PATCH_FILE_COUNT][TARV_SYSTEM_PATCH_FILE_NAME_SIZE] = {
    "zImage",    "rd.gz",     "grub_cksum.tarv",         "updater",
    "VERSION",   "bios.ROM",  "afulnx_64",               "amifldrv_mod64_2_6_32.o",
    "amifldrv_mod64_3_2_11.o", "amifldrv_mod64.o",
};

int TARVSystemPatchFileGet(char *buffer, unsigned size, int *count)
{
    if (buffer == nullptr || count == nullptr || size == 0) {
        TARV_LOG(LOG_ERR, "parameter cannot be NULL");
        return -1;
    }
    // A short buffer may end in a partial slot, which the count leaves out: 100 bytes hold one
    // 64-byte slot.
    size_t copied = size < sizeof(SystemPatchFileTable) ? size : sizeof(SystemPatchFileTable);
    memcpy(buffer, SystemPatchFileTable, copied);
    // A caller that walks count slots must never read past what it was given.
    *count = static_cast<int>(copied / TARV_SYSTEM_PATCH_FILE_NAME_SIZE);
    return 0;
}
