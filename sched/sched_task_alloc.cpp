/*
 * Hands out a heap record filled with one fixed backend's defaults; the caller owns it, and a
 * failure returns null with nothing left allocated.
 */
#include <syslog.h>

#include <cstdlib>

#include "tarv/error.h"
#include "tarv/sched.h"

TARV_SCHED_TASK *TARVSchedTaskAlloc(void)
{
    auto *pTask = static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK)));
    if (pTask == nullptr) {
        syslog(LOG_ERR, "%s:%d Allocate TARV_SCHED_TASK failed. %m", __FILE_NAME__, __LINE__);
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // The defaults are chosen by this field, so it is set first.
    pTask->backend = TARV_SCHED_BACKEND_TARVSCHEDULE;
    if (TARVSchedTaskGetDefault(pTask) < 0) {
        syslog(LOG_ERR, "%s:%d Init task to default failed. " TLIBC_ERR_FMT, __FILE_NAME__,
               __LINE__, TLIBC_ERR_ARGS);
        free(pTask);
        return nullptr;
    }
    return pTask;
}
