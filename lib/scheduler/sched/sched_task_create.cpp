#include <syslog.h>

#include <cstdlib>

#include "backend_registry.h"
#include "common/error_keep.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"

// Only a create that no backend takes runs the "task_create" scripts: after the fact, with
// RESULT -1 and the new task's values.
int TARVSchedTaskCreate(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    if (TARVSchedBackendInit() < 0) {
        TARV_LOG(LOG_ERR, "Init backend failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const int row = tarv::sched::BackendFind(pTask->backend, &TARV_SCHED_BACKEND::create);
    if (row >= 0) {
        int count = 0;
        const int result = tarv::sched::BackendRows(&count)[row].create(pTask);
        if (result < 0)
            TARV_LOG(LOG_ERR, "Failed to %s for backend [%ld] id:[%ld] " TLIBC_ERR_FMT,
                     "create", static_cast<long>(row), static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return result;
    }

    TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
    TARV_LOG(LOG_ERR, "No %s backend (%ld) is found for task [%ld] ", "create",
             static_cast<long>(pTask->backend), static_cast<long>(pTask->id));
    // The record keeps naming the missing backend, whatever the hook run records.
    tarv::ErrorKeep keep;
    auto *ctx = static_cast<TARV_SCHED_PLUGIN *>(calloc(1, sizeof(TARV_SCHED_PLUGIN)));
    if (ctx != nullptr) {
        TARVSchedTaskPluginInit(ctx, "task_create", nullptr, pTask);
        ctx->result = -1;
        if (TARVSchedTaskPluginAction(TARV_PLUGIN_ACTION_POST, ctx) < 0)
            TARV_LOG(LOG_ERR, "Fail to execute task plugin (POST)");
        TARVSchedTaskPluginExit(ctx);
        free(ctx);
    }
    return -1;
}
