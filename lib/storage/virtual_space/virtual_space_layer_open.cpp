#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "file/file_rewrite.h"
#include "tarv/virtual_space.h"

FILE *TARVVirtualSpaceLayerOpen(VSPACE_LAYER_LOCK *lock, const char *openMode)
{
    if (lock == nullptr || openMode == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    if (TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, lock) != 0)
        return nullptr;
    // Read as a table of root's: a link, FIFO or stranger's file planted in "/tmp" is no map.
    const bool readOnly = openMode[0] == 'r' && strchr(openMode, '+') == nullptr;
    FILE *fp = readOnly ? tarv::file::OpenTable(VSPACE_LAYER_FILE).release() : fopen(VSPACE_LAYER_FILE, openMode);
    if (fp == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        TARVVirtualSpaceLayerUnlock(lock);
        return nullptr;
    }
    return fp;
}

void TARVVirtualSpaceLayerClose(FILE *file, VSPACE_LAYER_LOCK *lock)
{
    if (file != nullptr) {
        const int flags = fcntl(fileno(file), F_GETFL);
        fclose(file);
        const int access = flags < 0 ? O_RDONLY : (flags & O_ACCMODE);
        if (access == O_WRONLY || access == O_RDWR)
            TARVVirtualSpaceLayerConfBackup();
    }
    TARVVirtualSpaceLayerUnlock(lock);
}
