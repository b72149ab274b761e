/*
 * Adds one device to a group with vgextend. Both paths go to the tool as separate arguments, and a
 * command text of 128 characters or more, redirection included, is refused without running.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

int TARVLVMVGExpand(const char *vgPath, const char *devPath)
{
    using namespace tarv::lvm;
    if (vgPath == nullptr || devPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string line;
        if (Command({kVgextend, vgPath, devPath}, 128, line) != 0) {
            TARV_LOG(LOG_ERR, "Failed to do '%s'", line.c_str());
            return -1;
        }
        return 0;
    });
}
