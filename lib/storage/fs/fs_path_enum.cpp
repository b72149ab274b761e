/*
 * Pushes the mount points of the mount table onto the caller's list, in table order, leaving out
 * those an optional filter rejects. The list must already exist, and a null filter lets every
 * entry through.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "fs/fs_internal.h"

int TARVFSPathEnum(const FS_PATH_FILTER *pFilter, TLIBSZLIST **ppList)
{
    if (ppList == nullptr || *ppList == nullptr) {
        TARV_LOG(LOG_DEBUG, "bad parameter");
        return -1;
    }
    tarv::fs::MountTable table;
    if (!table.IsOpen()) {
        TARV_LOG(LOG_DEBUG, "Failed to open /proc/mounts, errno=%m");
        return -1;
    }
    while (const struct mntent *e = table.Next()) {
        if (pFilter != nullptr) {
            // Compared as plain text, not by path parts: the prefix "/volume1" also lets
            // "/volume10" through.
            if (pFilter->szPrefix != nullptr && strncmp(e->mnt_dir, pFilter->szPrefix, strlen(pFilter->szPrefix)) != 0)
                continue;
            // An access of 0 asks for no test; with both bits set, read-only and read-write mounts
            // pass.
            if (pFilter->access != 0 && !((tarv::fs::IsReadOnly(e) && (pFilter->access & FS_ACCESS_RO)) ||
                                          (tarv::fs::IsReadWrite(e) && (pFilter->access & FS_ACCESS_RW))))
                continue;
        }
        // Mount points pushed before a failure stay in the list.
        if (TLIBCSzListPush(ppList, e->mnt_dir) < 0)
            return -1;
    }
    return 0;
}
