/*
 * Builds one member node from an array's sysfs "dev-" directory. The device path comes from the
 * directory name, and the state and slot files together give the status. The caller's pointer is
 * written only once all of it has been read, and the caller then owns the node; on failure an
 * error code is set or left in place and -1 is returned.
 */
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "raid_internal.h"
#include "tarv/error.h"

namespace {

// "none", or a slot number; -1 when the file cannot be read.
int ReadSlot(const char *memberDir, int *pSlot)
{
    char path[4096];
    const int n = snprintf(path, sizeof(path), "%s/slot", memberDir);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
        return -1;
    }
    tarv::FilePtr fp(fopen(path, "re"));
    if (!fp) {
        TARV_LOG(LOG_DEBUG, "failed to fopen %s, errno=%m", path);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    char line[64];
    if (fgets(line, sizeof(line), fp.get()) == nullptr) {
        TARV_LOG(LOG_DEBUG, "Failed get disk slot, errno=%m");
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    // The line end must go first, or neither the comparison with "none" nor the check for trailing
    // text would work.
    line[strcspn(line, "\r\n")] = '\0';
    if (strcmp(line, "none") == 0) {
        *pSlot = -1;
        return 0;
    }
    char *end = nullptr;
    const long slot = strtol(line, &end, 10);
    // Refuses text without digits, trailing characters, negative numbers and values that don't fit
    // an int.
    if (end == line || *end != '\0' || slot < 0 || slot > 0x7FFFFFFF) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    *pSlot = static_cast<int>(slot);
    return 0;
}

// The state may hold several words, so the order of the tests decides: a faulty member is failed
// even if other words match. A state with none of the words counts as normal.
RAID_DISK_STATUS StatusOf(const char *state, int slot)
{
    if (strstr(state, "faulty") != nullptr)
        return RAID_DISK_FAILED;
    if (strstr(state, "error") != nullptr)
        return RAID_DISK_CRASHED;
    if (strstr(state, "in_sync") != nullptr)
        return RAID_DISK_NORMAL;
    // A spare without a slot is idle, while one that already holds a slot, say 2, is being rebuilt
    // into it.
    if (strstr(state, "spare") != nullptr)
        return slot == -1 ? RAID_DISK_HOTSPARE : RAID_DISK_REBUILDING;
    return RAID_DISK_NORMAL;
}

}  // namespace

int TARVRaidDiskCreate(const char *szMemberDir, RAID_DISK_LIST **ppNode)
{
    if (szMemberDir == nullptr || ppNode == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Frees the node on each early return below, until release() hands it over.
    tarv::MallocPtr<RAID_DISK_LIST> node(TARVRaidDiskListAlloc());
    if (!node) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }

    const char *dev = strstr(szMemberDir, "dev-");
    if (dev == nullptr) {
        TARV_LOG(LOG_DEBUG, "Failed to strstr %s, errno=%m", szMemberDir);
        TLIBC_ERR_SET(TLIB_ERR_NO_DEV_PREFIX);
        TARV_LOG(LOG_DEBUG, "Failed to get path from %s ,errno=0X%X", szMemberDir,
                 TLIBCErrGet());
        return -1;
    }
    // A name cut short would be another device: one longer than sysfs names is refused.
    const char *name = dev + 4;
    if (strlen(name) > 31 || *name == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
        TARV_LOG(LOG_DEBUG, "Failed to get path from %s ,errno=0X%X", szMemberDir,
                 TLIBCErrGet());
        return -1;
    }
    // "/sys/block/md2/md/dev-sda3" gives "/dev/sda3".
    snprintf(node->szPath, sizeof(node->szPath), "/dev/%s", name);

    char path[4096];
    char state[32];
    const int n = snprintf(path, sizeof(path), "%s/state", szMemberDir);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path) ||
        RaidDiskSysfsLineRead(path, state, sizeof(state)) != 0) {
        // Only an overlong path gets its code here; after a failed read the current code is left
        // alone.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(path))
            TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
        TARV_LOG(LOG_DEBUG, "Failed to get status from %s, errno=0X%X", szMemberDir,
                 TLIBCErrGet());
        return -1;
    }
    int slot = 0;
    if (ReadSlot(szMemberDir, &slot) != 0) {
        TARV_LOG(LOG_DEBUG, "Failed to get slot of %s, errno=0X%X", szMemberDir,
                 TLIBCErrGet());
        return -1;
    }
    node->status = StatusOf(state, slot);
    node->slot = slot;
    *ppNode = node.release();
    return 0;
}
