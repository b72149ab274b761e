/*
 * Tears down the LVM stack on one physical volume from the top: mounted snapshots, the logical
 * volume, its group and last the physical volume. TARVLVMGetLvpath supplies the logical volume's
 * path, and the group's path is cut from it. A failing tool does not stop the sequence, so a
 * result of 0 means that the steps were gone through, not that each one worked.
 */
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/log.h"
#include "fs/mount_table.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

namespace {

// A command counts as failed only when it ran and ended with a status other than 0.
void RunLogged(const std::vector<std::string> &argv)
{
    std::string line;
    const int status = tarv::lvm::Command(argv, 256, line);
    if (status > 0)
        TARV_LOG(LOG_ERR, "Failed to %s", line.c_str());
}

}  // namespace

int TARVLVMRmLvpath(const char *pvPath)
{
    using namespace tarv::lvm;
    if (pvPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    char lvPath[257] = "";
    // A failed lookup and an empty path both end here with 0, before anything is touched.
    if (TARVLVMGetLvpath(pvPath, lvPath, sizeof(lvPath)) != 0 || lvPath[0] == '\0')
        return 0;
    return tarv::OrOutOfMemory(-1, [&] {
        // The LV's snapshots are "<LV path>s<N>"; the LV's own mount is its callers' to undo.
        const std::string prefix = std::string(lvPath) + "s";
        struct Mount {
            std::string source, dir;
        };
        // Collected first and worked through after the table is closed, because each unmount
        // changes the table being read.
        std::vector<Mount> mounts;
        {
            tarv::fs::MountTable table;
            if (!table.IsOpen()) {
                TARV_LOG(LOG_ERR, "Failed to open %s", FS_MOUNT_TABLE);
                return -1;
            }
            while (const struct mntent *e = table.Next())
                if (strncmp(e->mnt_fsname, prefix.c_str(), prefix.size()) == 0)
                    mounts.push_back({e->mnt_fsname, e->mnt_dir});
        }
        for (const Mount &m : mounts) {
            RunLogged({kUmount, "-f", "-k", m.dir});
            sleep(1);
            if (rmdir(m.dir.c_str()) != 0)
                TARV_LOG(LOG_ERR, "Failed to rmdir(%s)", m.dir.c_str());
            // Comes after the unmount, since lvremove refuses a volume that is still mounted.
            RunLogged({kLvremove, "-f", m.source});
        }
        RunLogged({kLvremove, "-f", lvPath});
        const char *slash = strrchr(lvPath, '/');
        if (slash == nullptr) {
            TARV_LOG(LOG_ERR, "szLVPath=[%s]", lvPath);
            return -1;
        }
        // The group's path is what stands before the last slash: "/dev/vg1/lv" gives "/dev/vg1".
        RunLogged({kVgremove, "-f", std::string(lvPath, static_cast<size_t>(slash - lvPath))});
        RunLogged({kPvremove, "-f", pvPath});
        return 0;
    });
}
