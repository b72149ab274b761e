/*
 * Unmounts the mounts at a path, and with recursive set to 1 those below it too, whose type is in
 * fsMask. The matches are first gathered from the mount table, then removed one at a time with the
 * external mount tool.
 */
#include <syslog.h>

#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "fs/fs_internal.h"
#include "tarv/error.h"
#include "tarv/list.h"
#include "tarv/proc.h"

namespace {

constexpr int kRemoteBits = 0x20 | 0x80 | 0x100;  // cifs, iso9660, udf

}  // namespace

int TARVFSISORemoteUnmount(const char *szPath, int fsMask, int recursive)
{
    if (szPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The remote bits only open the gate. Once one of them is set, the other bits in fsMask select
    // mounts as well.
    if ((fsMask & kRemoteBits) == 0)
        return 0;
    tarv::ListOwner found(TLIBCSzListAlloc(512));
    if (found.p == nullptr || strlen(szPath) > 4094) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string path(szPath);
        // Mount table paths carry no trailing slash, so one here would defeat the exact
        // comparison; "/" itself is kept.
        if (path.size() > 1 && path.back() == '/')
            path.pop_back();
        {
            tarv::fs::MountTable table;
            if (!table.IsOpen()) {
                TLIBC_ERR_SET(TLIB_ERR_OPEN);
                return -1;
            }
            while (const struct mntent *e = table.Next()) {
                if ((FSTypeBitGetByName(e->mnt_type) & fsMask) == 0)
                    continue;
                const char *dir = e->mnt_dir;
                const bool exact = path == dir;
                if (recursive == 1) {
                    // For "/mnt/a", "/mnt/a/b" has a slash at index 6 and matches; "/mnt/ab" has
                    // 'b' there and does not.
                    const bool below = strncmp(dir, path.c_str(), path.size()) == 0 && dir[path.size()] == '/';
                    if ((exact || below) && TLIBCSzListPush(found.addr(), dir) < 0)
                        return -1;
                } else if (exact) {
                    if (TLIBCSzListPush(found.addr(), dir) < 0)
                        return -1;
                    // Without recursion the first matching entry is enough.
                    break;
                }
            }
        }
        // The innermost first: a mount point holding another one is busy until it goes.
        for (int i = found.p->nItem - 1; i >= 0; --i) {
            const char *dir = TLIBCSzListGet(found.p, i);
            // The first failure ends the run: mounts already removed stay removed, the remaining
            // ones stay mounted.
            if (TLIBCExec(FS_TARVMOUNT_TOOL, "--remove", dir, nullptr, nullptr) != 0) {
                TARV_LOG(LOG_ERR, "Fail to umount %s" TLIBC_ERR_FMT, dir, TLIBC_ERR_ARGS);
                return -1;
            }
        }
        return 0;
    });
}
