/*
 * Collects device, access, size and type for a list of mount points in one pass over the mount
 * table. Results sit in an array parallel to the path list, with null where nothing usable was
 * found. The single-path call wraps its path in a one-item list and takes the first slot.
 */
#include <sys/statfs.h>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "fs/fs_internal.h"
#include "tarv/error.h"
#include "tarv/list.h"

namespace {

// Empty slots are fine here, since free accepts null.
void FreeAll(FS_INFO **array, int count)
{
    for (int i = 0; i < count; ++i)
        FSInfoFree(array[i]);
    free(array);
}

// Returns false when the text does not fit in 255 characters plus the terminator.
bool Copy(char (&field)[256], const char *text)
{
    const int n = snprintf(field, sizeof(field), "%s", text);
    return n >= 0 && static_cast<size_t>(n) < sizeof(field);
}

}  // namespace

// Returns the number of filled slots, or -1. On success the caller owns the array and its records:
// FSInfoFree for the records, free for the array.
int FSInfoGetAll(TLIBSZLIST *pPaths, FS_INFO ***pppInfo)
{
    if (pPaths == nullptr || pppInfo == nullptr) {
        TARV_LOG(LOG_ERR, "null input found in FSInfoGetAll()");
        return -1;
    }
    *pppInfo = nullptr;
    tarv::fs::MountTable table;
    if (!table.IsOpen()) {
        TARV_LOG(LOG_ERR, "Failed to open /proc/mounts, errno=%m");
        return -1;
    }
    const int nItem = pPaths->nItem;
    // An empty list still gets one slot, because calloc of zero items may return null and would
    // look like a failure.
    auto **array = static_cast<FS_INFO **>(calloc(nItem > 0 ? static_cast<size_t>(nItem) : 1, sizeof(FS_INFO *)));
    if (array == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to calloc for FS_INFO pointer array");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }

    int last = 0;
    while (const struct mntent *e = nItem > 0 ? table.Next() : nullptr) {
        // The search starts where the last match was: lists usually follow the table.
        int match = -1;
        for (int k = 0; k < nItem; ++k) {
            // Wraps round the list: with 3 items and last = 2, the order tried is 2, 0, 1.
            const int i = (last + k) % nItem;
            const char *item = TLIBCSzListGet(pPaths, i);
            if (item != nullptr && strcmp(item, e->mnt_dir) == 0) {
                match = i;
                break;
            }
        }
        if (match < 0)
            continue;
        last = match;
        // A mount point listed again is decided by its later entry.
        FSInfoFree(array[match]);
        // The slot must be cleared at once: the skips below leave it as it is, and FreeAll would
        // otherwise free the old record again.
        array[match] = nullptr;

        // The owner frees the record on the skips below; it reaches the array only once complete.
        tarv::FsInfoOwner info(static_cast<FS_INFO *>(calloc(1, sizeof(FS_INFO))));
        if (info == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to calloc for %s", e->mnt_dir);
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            FreeAll(array, nItem);
            return -1;
        }
        // A cut path or device would describe another file system.
        if (!Copy(info->szMountPath, e->mnt_dir) || !Copy(info->szDevice, e->mnt_fsname)) {
            TARV_LOG(LOG_ERR, "mount entry of %s too long", e->mnt_dir);
            continue;
        }
        info->access = tarv::fs::IsReadOnly(e) ? FS_ACCESS_RO : FS_ACCESS_RW;

        struct statfs st{};
        if (statfs(info->szMountPath, &st) != 0) {
            TARV_LOG(LOG_ERR, "Failed to statfs %s", info->szMountPath);
            continue;
        }
        info->ullAvail = static_cast<uint64_t>(st.f_bsize) * static_cast<uint64_t>(st.f_bavail);
        info->ullTotal = static_cast<uint64_t>(st.f_bsize) * static_cast<uint64_t>(st.f_blocks);
        // The ext family shares one magic number, so statfs cannot single out ext4; the table's
        // type name is tested first.
        info->fsType = strcmp(e->mnt_type, "ext4") == 0
                           ? FS_TYPE_EXT4
                           : tarv::fs::TypeFromMagic(static_cast<uint32_t>(st.f_type));
        if (info->fsType == FS_TYPE_UNKNOWN)
            continue;
        array[match] = info.release();
    }

    int count = 0;
    for (int i = 0; i < nItem; ++i)
        if (array[i] != nullptr)
            ++count;
    *pppInfo = array;
    return count;
}

// Returns 1 with a record the caller must free, 0 with a null one when the path is not a listed
// mount point, or -1 with *ppInfo untouched.
int FSInfoGet(const char *szPath, FS_INFO **ppInfo)
{
    if (szPath == nullptr || ppInfo == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameter");
        return -1;
    }
    tarv::ListOwner paths(TLIBCSzListAlloc(512));
    if (paths.p == nullptr || TLIBCSzListPush(paths.addr(), szPath) < 0)
        return -1;
    FS_INFO **array = nullptr;
    const int count = FSInfoGetAll(paths.p, &array);
    // The array is null only after a failure, so count is -1 here; an unmounted path still yields
    // an array.
    if (array == nullptr) {
        TARV_LOG(LOG_ERR, "FSInfoGetAll(): rgpFSInfo is NULL");
        return count;
    }
    *ppInfo = array[0];
    // Only the pointer array goes; the record now belongs to the caller.
    free(array);
    return count;
}

void FSInfoFree(FS_INFO *pInfo) { free(pInfo); }
