/*
 * Fills the caller's task with defaults when the id is TARV_SCHED_TASK_ID_NEW, otherwise with the
 * stored task of that id. Ids below -1 are refused. For defaults, pTask->backend must be set
 * beforehand.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/sched.h"

int TARVSchedTaskLoad(int32_t id, TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(-1 <= id) || !TLIBC_CHECK_ARG(NULL != pTask))
        return -1;
    if (id == TARV_SCHED_TASK_ID_NEW) {
        if (TARVSchedTaskGetDefault(pTask) < 0) {
            TARV_LOG(LOG_ERR, "get default task failed. " TLIBC_ERR_FMT,
                     TLIBC_ERR_ARGS);
            return -1;
        }
        return 0;
    }
    if (TARVSchedTaskGetByID(id, pTask) < 0) {
        TARV_LOG(LOG_ERR, "get task failed. [%ld] " TLIBC_ERR_FMT,
                 static_cast<long>(id), TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
