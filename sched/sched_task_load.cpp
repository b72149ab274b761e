/*
 * Fills the caller's record with defaults for the new-task id, or with the stored task for another
 * id.
 */
#include <syslog.h>

#include "tarv/error.h"
#include "tarv/sched.h"

int TARVSchedTaskLoad(int32_t id, TARV_SCHED_TASK *pTask)
{
    // An id of -2 fails here, before a backend is asked.
    if (!TLIBC_CHECK_ARG(-1 <= id) || !TLIBC_CHECK_ARG(NULL != pTask))
        return -1;
    if (id == TARV_SCHED_TASK_ID_NEW) {
        if (TARVSchedTaskGetDefault(pTask) < 0) {
            syslog(LOG_ERR, "%s:%d get default task failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
                   TLIBC_ERR_ARGS);
            return -1;
        }
        return 0;
    }
    // On failure the record may already be partly overwritten.
    if (TARVSchedTaskGetByID(id, pTask) < 0) {
        syslog(LOG_ERR, "%s:%d get task failed. [%ld] " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
               static_cast<long>(id), TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
