/*
 * Saves a task by creating it when its id is TARV_SCHED_TASK_ID_NEW and editing it otherwise; a
 * failure of either is logged with the error record and returned as -1.
 */
#include <syslog.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/sched.h"

int TARVSchedTaskSave(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    if (pTask->id == TARV_SCHED_TASK_ID_NEW) {
        if (TARVSchedTaskCreate(pTask) < 0) {
            TARV_LOG(LOG_ERR, "Add task failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        return 0;
    }
    if (TARVSchedTaskEdit(pTask) < 0) {
        TARV_LOG(LOG_ERR, "Set task failed. [%ld] " TLIBC_ERR_FMT,
                 static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
