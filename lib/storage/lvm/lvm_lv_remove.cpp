/*
 * Removes one logical volume, named by its group's path and its own name, with lvremove. The -f
 * answers the tool's confirmation, so nothing asks again before the data is gone.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

int TARVLVMLVRemove(const char *vgPath, const char *lvName)
{
    using namespace tarv::lvm;
    if (vgPath == nullptr || lvName == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string line;
        if (Command({kLvremove, "-f", std::string(vgPath) + "/" + lvName}, 128, line) != 0) {
            TARV_LOG(LOG_ERR, "Failed to lvremove %s/%s", vgPath, lvName);
            return -1;
        }
        return 0;
    });
}
