#include <fcntl.h>

#include <cstdio>

#include "common/log.h"
#include "tarv/virtual_space.h"

FILE *TARVVirtualSpaceLayerOpen(VSPACE_LAYER_LOCK *lock, const char *openMode)
{
    if (lock == nullptr || openMode == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    if (TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, lock) != 0)
        return nullptr;
    FILE *fp = fopen(VSPACE_LAYER_FILE, openMode);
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
