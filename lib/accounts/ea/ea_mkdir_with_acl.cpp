#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/walk.h"
#include "tarv/ea.h"
#include "tarv/ea_path.h"
#include "tarv/error.h"
#include "tarv/fs.h"
#include "tarv/proc.h"

namespace {

constexpr char kAclTool[] = "/usr/tarv/bin/tarvacltool";

}  // namespace

int EAMkdirWithAcl(const char *szEADirPath)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szEADirPath))
        return -1;
    // Metadata folders lie below folders users write: the folder is made in its parent,
    // reached without a link on the way.
    return tarv::OrOutOfMemory(-1, [&] {
        std::string name;
        tarv::UniqueFd up(tarv::file::OpenParentNoFollow(szEADirPath, &name));
        if (!up) {
            TLIBC_ERR_SET(TLIB_ERR_MKDIR);
            return -1;
        }
        return EAMkdirAt(up.get(), name.c_str(), szEADirPath);
    });
}

int EAMkdirAt(int dirFd, const char *name, const char *path)
{
    if (mkdirat(dirFd, name, 0777) != 0) {
        // Another process made it first: it has done the rest as well.
        if (errno == EEXIST)
            return 0;
        TLIBC_ERR_SET(TLIB_ERR_MKDIR);
        return -1;
    }
    // The mode goes on the folder just made, through its own descriptor: by name, a folder
    // swapped for a link meanwhile would make the link's target world-writable.
    tarv::UniqueFd dir(tarv::file::OpenMadeFolderAt(dirFd, name));
    if (!dir || fchmod(dir.get(), 0777) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    char *const argv[] = {const_cast<char *>(kAclTool), const_cast<char *>("-set-eadir-acl"),
                          const_cast<char *>(path), nullptr};
    if (TLIBCExecv(kAclTool, argv, 1) < 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        return -1;
    }
    // The file system of the folder made, asked through its descriptor: by name, a folder
    // swapped meanwhile would answer for another volume.
    char self[32];
    snprintf(self, sizeof self, "/proc/self/fd/%d", dir.get());
    if (TARVGetFSType(self, 0) == FS_TYPE_HFSPLUS) {
        // The Finder's invisible flag (0x4000 of the big-endian flags at byte 8).
        unsigned char finder[32] = {};
        finder[8] = 0x40;
        if (EAXattrSetFd(dir.get(), path, TARV_EA_FINDER_INFO, finder, sizeof finder, 0) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_EXEC);
            return -1;
        }
    }
    return 0;
}
