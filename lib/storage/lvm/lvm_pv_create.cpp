/*
 * Makes a device a physical volume with 512K set aside for metadata. The -ff and -y let pvcreate
 * overwrite even a volume that belongs to a group without asking, so the caller must be sure of
 * the device.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

int TARVLVMPVCreate(const char *devPath)
{
    using namespace tarv::lvm;
    if (devPath == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        std::string line;
        if (Command({kPvcreate, "-ff", "-y", "--metadatasize", "512K", devPath}, 128, line) != 0) {
            TARV_LOG(LOG_ERR, "Failed to '%s'", line.c_str());
            return -1;
        }
        return 0;
    });
}
