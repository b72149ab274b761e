#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fd.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "tarv/virtual_space.h"
#include "virtual_space/virtual_space_internal.h"

namespace {

// The map opened as fopen would with openMode, but at its fixed name in "/tmp": read as a
// table of root's (a link, FIFO or stranger's file planted there is no map), written only
// into a file of root's own (anything else there is replaced first). NULL with errno set.
FILE *OpenMap(const char *openMode)
{
    using tarv::file::OutputOpen;
    const bool update = strchr(openMode, '+') != nullptr;
    if (strspn(openMode, "rwa+be") != strlen(openMode)) {
        errno = EINVAL;
        return nullptr;
    }
    int access = update ? O_RDWR : O_WRONLY;
    OutputOpen how;
    const char *streamMode;
    switch (openMode[0]) {
    case 'r':
        if (!update)
            return tarv::file::OpenTable(VSPACE_LAYER_FILE).release();
        // "r+" never makes the map.
        if (struct stat st; lstat(VSPACE_LAYER_FILE, &st) != 0)
            return nullptr;
        how = OutputOpen::kKeep;
        streamMode = "r+";
        break;
    case 'w':
        how = OutputOpen::kTruncate;
        streamMode = update ? "w+" : "w";
        break;
    case 'a':
        how = OutputOpen::kAppend;
        streamMode = update ? "a+" : "a";
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    tarv::UniqueFd fd(tarv::file::OpenOutput(VSPACE_LAYER_FILE, access, how, 0644));
    FILE *fp = fd ? fdopen(fd.get(), streamMode) : nullptr;
    if (fp != nullptr)
        fd.release();
    return fp;
}

}  // namespace

FILE *TARVVirtualSpaceLayerOpen(VSPACE_LAYER_LOCK *lock, const char *openMode)
{
    if (lock == nullptr || openMode == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    if (TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_EXCLUSIVE, lock) != 0)
        return nullptr;
    FILE *fp = OpenMap(openMode);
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
        // With the lock still held the copy is made under it, else under a lock of its own.
        if ((access == O_WRONLY || access == O_RDWR) && lock != nullptr && lock->fp != nullptr)
            tarv::vspace::BackupUnderLock();
        else if (access == O_WRONLY || access == O_RDWR)
            TARVVirtualSpaceLayerConfBackup();
    }
    TARVVirtualSpaceLayerUnlock(lock);
}
