/*
 * Allocates a zeroed task, names its backend and has the defaults filled in. The backend is set
 * first because the default lookup goes by it. The caller owns the result and releases it with
 * TARVSchedTaskFree.
 */
#include <syslog.h>

#include <cstdlib>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/sched.h"

TARV_SCHED_TASK *TARVSchedTaskAlloc(void)
{
    auto *pTask = static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK)));
    if (pTask == nullptr) {
        TARV_LOG(LOG_ERR, "Allocate TARV_SCHED_TASK failed. %m");
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    pTask->backend = TARV_SCHED_BACKEND_TARVSCHEDULE;
    if (TARVSchedTaskGetDefault(pTask) < 0) {
        TARV_LOG(LOG_ERR, "Init task to default failed. " TLIBC_ERR_FMT,
                 TLIBC_ERR_ARGS);
        free(pTask);
        return nullptr;
    }
    return pTask;
}
