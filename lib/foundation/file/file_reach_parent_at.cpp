/*
 * Opens the folder above fd and hands it to the caller only if it is still the one parentSt
 * describes, otherwise failing with ESTALE.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/fd.h"
#include "file/walk.h"

int tarv::file::ReachParentAt(int fd, const struct stat &parentSt)
{
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    tarv::UniqueFd up(OpenFolderAt(fd, ".."));
    struct stat st{};
    if (!up || fstat(up.get(), &st) != 0)
        return -1;
    if (!SameFile(st, parentSt)) {
        errno = ESTALE;
        return -1;
    }
    return up.release();
}
