#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

#include "common/fd.h"
#include "fs/full_dir_size.h"
#include "tarv/error.h"
#include "tarv/fs.h"

uint64_t TARVFSGetFullDirSize(const char *szDir)
{
    if (szDir == nullptr || *szDir == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // The folder named is the caller's; below it the walk follows no link, so that a user
    // of a share cannot lead root's count out of the tree (or round a loop of links).
    tarv::UniqueFd fd(open(szDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st{};
    if (!fd) {
        if (stat(szDir, &st) != 0 || !S_ISDIR(st.st_mode))
            TLIBC_ERR_SET(TLIB_ERR_BAD_PATH_FORM);
        return 0;
    }
    return tarv::fs::FullDirSizeAt(fd.get(), szDir);
}
