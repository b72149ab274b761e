/*
 * Fills a run's boot item list from a constant template, so each call starts again from the same
 * names, zeroed fields and default flags.
 */
#include <cstring>

#include "updater/boot_patch.h"

namespace {

// Item 3's file has always been spelled "vender" on the partition.
constexpr UPDT_PATCH_INFO kBootItemTemplate[UPDT_BOOT_ITEM_MAX] = {
    {"zImage", "zImage", 0, 0, 0, 0, 0, 0, 1},
    {"rd.gz", "rd.gz", 0, 0, 0, 0, 0, 0, 1},
    {"vendor", "vender", 0, 0, 0, 0, 0, 0, 0},
    {"grub_cksum.tarv", "grub_cksum.tarv", 0, 0, 0, 0, 0, 0, 1},
    {"hda1.tgz", "hda1.tgz", 0, 0, 0, 0, 0, 0, 0},
    {"updater", "updater", 0, 0, 0, 0, 0, 0, 0},
    {"VERSION", "VERSION", 0, 0, 0, 0, 0, 0, 0},
    {"checksum.tarv", "checksum.tarv", 0, 0, 0, 0, 0, 0, 0},
};

}  // namespace

void UPDTBootItemTableInit(UPDT_RUN *run)
{
    // The byte count is that of the run's array, which must therefore not be larger than the
    // template.
    memcpy(run->patchInfo, kBootItemTemplate, sizeof(run->patchInfo));
    run->nPatchInfo = UPDT_BOOT_ITEM_MAX;
}
