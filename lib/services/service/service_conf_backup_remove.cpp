/*
 * Deletes the working copies that a backup with the same parameter makes in this process. One
 * failed removal gives -1 but does not keep the others from being tried.
 */
#include <vector>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"

using tarv::service::WorkingCopy;

int TLIBServiceConfBackupRemove(const TARV_SERVICE_CONF_SET_PARAM *param)
{
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<WorkingCopy> copies;
        if (!tarv::service::SelectedWorkingCopies(param, copies))
            return -1;
        int ret = 0;
        for (const WorkingCopy &c : copies) {
            if (ServiceConfPathRemove(c.copy.c_str()) < 0)
                ret = -1;
        }
        return ret;
    });
}
