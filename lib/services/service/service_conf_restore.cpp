/*
 * Hands each working copy the request selects to the path copier, copy first and path second. The
 * first failure stops the loop, and pairs already handled are not undone.
 */
#include <vector>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"

using tarv::service::WorkingCopy;

int TLIBServiceConfRestore(const TARV_SERVICE_CONF_SET_PARAM *param)
{
    return tarv::OrOutOfMemory(-1, [&] {
        std::vector<WorkingCopy> copies;
        if (!tarv::service::SelectedWorkingCopies(param, copies))
            return -1;
        for (const WorkingCopy &c : copies) {
            if (ServiceConfPathCopy(c.copy.c_str(), c.path.c_str(), 1) < 0)
                return -1;
        }
        return 0;
    });
}
