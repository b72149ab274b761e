/*
 * Removes a group with vgremove and then its directory under /dev. The -f takes the group's
 * logical volumes along without asking. The directory goes only after the tool succeeded, so a
 * group that could not be removed keeps its device paths.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

int TARVLVMVGRemove(const char *vgPath)
{
    using namespace tarv::lvm;
    // The path reaches "rm -rf": only a group's own directory, exactly "/dev/vg<N>".
    if (!IsVGPath(vgPath)) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string line;
        if (Command({kVgremove, "-f", vgPath}, 128, line) != 0) {
            TARV_LOG(LOG_ERR, "Failed to vgremove '%s'", vgPath);
            return -1;
        }
        if (Command({kRm, "-rf", vgPath}, 128, line) != 0) {
            TARV_LOG(LOG_ERR, "Failed to rm -rf '%s'", vgPath);
            return -1;
        }
        return 0;
    });
}
