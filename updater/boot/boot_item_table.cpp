#include <cstring>

#include "updater/boot_patch.h"

// Item 3's file has always been spelled "vender" on the partition.
const UPDT_PATCH_INFO g_UpdtPatchInfoTemplate[UPDT_BOOT_ITEM_MAX] = {
    {"zImage", "zImage", 0, 0, 0, 0, 0, 0, 1},
    {"rd.gz", "rd.gz", 0, 0, 0, 0, 0, 0, 1},
    {"vendor", "vender", 0, 0, 0, 0, 0, 0, 0},
    {"grub_cksum.tarv", "grub_cksum.tarv", 0, 0, 0, 0, 0, 0, 1},
    {"hda1.tgz", "hda1.tgz", 0, 0, 0, 0, 0, 0, 0},
    {"updater", "updater", 0, 0, 0, 0, 0, 0, 0},
    {"VERSION", "VERSION", 0, 0, 0, 0, 0, 0, 0},
    {"checksum.tarv", "checksum.tarv", 0, 0, 0, 0, 0, 0, 0},
};

UPDT_PATCH_INFO g_UpdtPatchInfo[UPDT_BOOT_ITEM_MAX];
int g_nUpdtPatchInfo;

void UPDTBootItemTableInit(void)
{
    memcpy(g_UpdtPatchInfo, g_UpdtPatchInfoTemplate, sizeof(g_UpdtPatchInfo));
    g_nUpdtPatchInfo = UPDT_BOOT_ITEM_MAX;
}
