#include <syslog.h>

#include "backend_registry.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"

// Every row that may own the id is asked in turn with the same record, so a row that does
// not find the task may already have written into it.
int TARVSchedTaskGetByID(int32_t id, TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(NULL != pTask))
        return -1;
    if (TARVSchedBackendInit() < 0) {
        TARV_LOG(LOG_ERR, "Init backend failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    int count = 0;
    TARV_SCHED_BACKEND *rows = tarv::sched::BackendRows(&count);
    for (int i = 0; i < count; ++i) {
        const TARV_SCHED_BACKEND &row = rows[i];
        if ((row.owns_id != nullptr && row.owns_id(id) == 0) || row.get_by_id == nullptr)
            continue;
        const int found = row.get_by_id(id, pTask);
        if (found > 0)
            return 0;
        if (found < 0) {
            TARV_LOG(LOG_ERR, "Failed to get_by_id for backend [%d] id:[%ld] " TLIBC_ERR_FMT,
                     i, static_cast<long>(id), TLIBC_ERR_ARGS);
            return -1;
        }
    }
    TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
    TARV_LOG(LOG_ERR, "No %s backend is found for task [%ld] ", "get_by_id",
             static_cast<long>(id));
    return -1;
}
