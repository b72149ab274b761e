/*
 * Stores a task, letting its id decide between creating it and editing an existing one.
 */
#include <syslog.h>

#include "tarv/error.h"
#include "tarv/sched.h"

int TARVSchedTaskSave(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    if (pTask->id == TARV_SCHED_TASK_ID_NEW) {
        if (TARVSchedTaskCreate(pTask) < 0) {
            syslog(LOG_ERR, "%s:%d Add task failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__, TLIBC_ERR_ARGS);
            return -1;
        }
        return 0;
    }
    // Any other id lands here, even a negative one: unlike TARVSchedTaskLoad, no range is checked
    // first.
    if (TARVSchedTaskEdit(pTask) < 0) {
        syslog(LOG_ERR, "%s:%d Set task failed. [%ld] " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
               static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
