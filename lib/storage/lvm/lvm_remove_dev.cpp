/*
 * Clears what a group leaves behind under /dev: its device-mapper entries first, then its own
 * directory. It is a best-effort cleanup with no result for the caller, and a path that is not
 * exactly a group's is ignored without a log line.
 */
#include <dirent.h>
#include <syslog.h>

#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

namespace {

constexpr char kMapperDir[] = "/dev/mapper";

}  // namespace

void TARVLVMRemoveDev(const char *vgPath)
{
    using namespace tarv::lvm;
    // The path reaches "rm -rf": only a group's own directory, exactly "/dev/vg<N>".
    if (!IsVGPath(vgPath))
        return;
    tarv::OrOutOfMemory(0, [&] {
        LVM_VG_PATH parsed{};
        TARVLVMPathParse(vgPath, &parsed);
        // The prefix ends in "-": vg1 does not take the nodes of vg10.
        const std::string prefix = "vg" + std::to_string(parsed.number) + "-";
        tarv::DirPtr dir(opendir(kMapperDir));
        // Without the mapper directory the group's own directory is still removed below.
        if (!dir) {
            TARV_LOG(LOG_ERR, "Failed to opendir %s, errno=%m", kMapperDir);
        } else {
            std::string line;
            while (const struct dirent *e = readdir(dir.get())) {
                if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
                    continue;
                // The mapping is dropped first, then its node in case the tool left it there.
                // Neither status is looked at, so one stubborn entry does not keep the others, or
                // the group's directory, from being removed.
                Command({kDmsetup, "remove", e->d_name}, 256, line);
                Command({kRm, "-f", std::string(kMapperDir) + "/" + e->d_name}, 256, line);
            }
        }
        std::string line;
        if (Command({kRm, "-rf", vgPath}, 256, line) != 0)
            TARV_LOG(LOG_ERR, "Failed to rm -rf '%s'", vgPath);
        return 0;
    });
}
