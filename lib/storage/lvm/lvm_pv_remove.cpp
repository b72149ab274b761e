/*
 * Wipes the LVM label off a device. The -ff and -y make pvremove do so without asking, even when a
 * group still counts the volume as its own.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

int TARVLVMPVRemove(const char *devPath)
{
    using namespace tarv::lvm;
    if (devPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string line;
        if (Command({kPvremove, "-ff", "-y", devPath}, 128, line) != 0) {
            TARV_LOG(LOG_ERR, "Failed to pvremove '%s'", devPath);
            return -1;
        }
        return 0;
    });
}
