/*
 * Fills in the table of boot items that the backup and the install go by: whether the patch
 * carries each file, and the disk space it takes. A required item must be in the patch, even if
 * the partition already has a copy; an optional one falls back to the partition's size.
 */
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/log.h"
#include "updater/boot_patch.h"

int TARVBootInitPatch(UPDT_RUN *run)
{
    for (int i = 0; i < run->nPatchInfo; ++i) {
        UPDT_PATCH_INFO &item = run->patchInfo[i];
        struct stat st;
        const std::string inPatch = std::string(run->szPatchDir) + "/" + item.szFileName;
        if (access(inPatch.c_str(), F_OK) == 0) {
            if (stat(inPatch.c_str(), &st) != 0) {
                syslog(LOG_ERR, "%s(%d): failed to stat file %s", __func__, __LINE__, item.szFileName);
                return -1;
            }
            // This is allocated space, not file length: st_blocks counts units of 512 bytes, so a
            // 5000-byte file on 4096-byte blocks typically has 16 of them and gives 8192.
            item.dataSize = static_cast<uint32_t>(st.st_blocks * 512);
            item.present = 1;
            continue;
        }
        item.present = 0;
        if (item.required) {
            TARV_LOG(LOG_ERR, "Lake of %s for upgrade", item.szFileName);
            return -1;
        }
        // The partition's own copy stays; its size is what the item occupies.
        std::string onPartition = std::string(TARV_BOOT_MOUNT_POINT) + "/" + item.szFileName;
        if (stat(onPartition.c_str(), &st) == 0) {
            item.dataSize = static_cast<uint32_t>(st.st_blocks * 512);
        } else if (errno == ENOENT) {
            // An optional item found on neither side takes no space and is no error.
            item.dataSize = 0;
        } else {
            TARV_LOG(LOG_ERR, "Failed to stat file %s", onPartition.c_str());
            return -1;
        }
    }
    return 0;
}
