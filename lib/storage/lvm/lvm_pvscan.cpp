#include <syslog.h>

#include <string>

#include "common/log.h"
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

int TARVLVMPvscan(void)
{
    using namespace tarv::lvm;
    return tarv::OrOutOfMemory(-1, [&] {
        std::string line;
        const int status = Command({kLvm, "pvscan"}, 128, line);
        if (status != 0) {
            // The raw status as the shell's caller sees it: the exit status in the high byte.
            TARV_LOG(LOG_ERR, "Failed to '%s', errno=[%d]", line.c_str(), status > 0 ? status << 8 : status);
            return -1;
        }
        return 0;
    });
}
