#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/fd.h"
#include "ea_internal.h"
#include "file/rewrite.h"
#include "file/walk.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"

int EAOpenNoFollow(const char *path, int flags)
{
    std::string name;
    tarv::UniqueFd dir(tarv::file::OpenParentNoFollow(path, &name));
    if (!dir)
        return -1;
    const bool empty = (flags & tarv::file::kOverwriteInPlace) != 0;
    struct stat st{};
    tarv::UniqueFd fd(tarv::file::OpenFileAt(dir.get(), name.c_str(), flags & ~tarv::file::kOverwriteInPlace, 0777, &st));
    if (!fd)
        return -1;
    if ((flags & O_ACCMODE) != O_RDONLY && st.st_nlink != 1) {
        errno = EMLINK;
        return -1;
    }
    if (empty && ftruncate(fd.get(), 0) != 0)
        return -1;
    return fd.release();
}

int TARVEAOpen(int layout, const char *szPath, const char *szStream, int openFlags)
{
    if (szPath == nullptr || szStream == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        errno = ENOENT;
        return -1;
    }
    char streamPath[4096];
    if (TARVEAPathByType(layout, szPath, szStream, streamPath, sizeof streamPath, 0) != 0)
        return -1;
    if (openFlags & O_CREAT) {
        char dir[4096];
        if (TARVEADirPath(layout, szPath, dir, sizeof dir) != 0 || TARVEAMkdir(layout == 0 ? 1 : 0, dir) != 0)
            return -1;
    }
    // Metadata folders are writable by everyone: a stream is never opened through a link,
    // nor through one swapped in for "@eaDir" or a folder above it.
    if (layout == 0)
        return EAOpenNoFollow(streamPath, openFlags);
    const int fd = EAOpenNoFollow(streamPath, openFlags & ~O_CREAT);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    // The first open converts the file's old metadata before anything is created.
    (void)TARVEAUpgrade(szPath, szStream);
    return EAOpenNoFollow(streamPath, openFlags);
}
