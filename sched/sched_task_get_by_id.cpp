#include <syslog.h>

#include "backend_registry.h"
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
        syslog(LOG_ERR, "%s:%d Init backend failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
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
            syslog(LOG_ERR, "%s:%d Failed to get_by_id for backend [%d] id:[%ld] " TLIBC_ERR_FMT, __FILE_NAME__,
                   __LINE__, i, static_cast<long>(id), TLIBC_ERR_ARGS);
            return -1;
        }
    }
    TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
    syslog(LOG_ERR, "%s:%d No %s backend is found for task [%ld] ", __FILE_NAME__, __LINE__, "get_by_id",
           static_cast<long>(id));
    return -1;
}
