/*
 * Copies each selected configuration path to its working copy, all or nothing. A selected path
 * that does not exist fails the whole backup.
 */
#include <vector>

#include "common/error_keep.h"
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"

using tarv::service::WorkingCopy;

int TLIBServiceConfBackup(const TARV_SERVICE_CONF_SET_PARAM *param)
{
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<WorkingCopy> copies;
        if (!tarv::service::SelectedWorkingCopies(param, copies))
            return -1;
        for (const WorkingCopy &c : copies) {
            if (ServiceConfPathCopy(c.path.c_str(), c.copy.c_str(), 0) == 0)
                continue;
            // A half-made backup must not be restored later over the live configuration.
            tarv::ErrorKeep keep;
            // The list also names copies not made yet; ServiceConfPathRemove counts a missing path
            // as success.
            for (const WorkingCopy &made : copies)
                ServiceConfPathRemove(made.copy.c_str());
            return -1;
        }
        return 0;
    });
}
