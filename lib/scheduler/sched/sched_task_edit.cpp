/*
 * Changes a stored task through its backend's edit entry, with the "task_edit" scripts run around
 * it. TARVSchedTaskEdit first loads the stored task by id, so an id that cannot be loaded ends the
 * call before any script runs. It then gives both tasks to the plugin context, runs the PRE
 * action, calls BackendEdit and runs the POST action. The backend is chosen by the new task's
 * backend field, and a failing script is logged without changing the result.
 */
#include <syslog.h>

#include <cstdlib>
#include "backend_registry.h"
#include "common/error_keep.h"
#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"

namespace {

// The backend's edit of the task: its result, or -1.
int BackendEdit(TARV_SCHED_TASK *pTask)
{
    if (TARVSchedBackendInit() < 0) {
        TARV_LOG(LOG_ERR, "Init backend failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const int row = tarv::sched::BackendFind(pTask->backend, &TARV_SCHED_BACKEND::edit);
    if (row < 0) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        TARV_LOG(LOG_ERR, "No %s backend (%ld) is found for task [%ld] ", "edit",
                 static_cast<long>(pTask->backend), static_cast<long>(pTask->id));
        return -1;
    }
    int count = 0;
    const int result = tarv::sched::BackendRows(&count)[row].edit(pTask);
    if (result < 0)
        TARV_LOG(LOG_ERR, "Failed to %s for backend [%ld] id:[%ld] " TLIBC_ERR_FMT,
                 "edit", static_cast<long>(row), static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
    return result;
}

}  // namespace

// The scripts see the stored task and the new one before the edit (RESULT -1) and after
// it (RESULT the edit's result).
int TARVSchedTaskEdit(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    // Declared before ctx and so destroyed after it, because the context is given this pointer.
    tarv::MallocPtr<TARV_SCHED_TASK> old(
        static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK))));
    if (!old) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "get task failed. id:[%ld] " TLIBC_ERR_FMT,
                 static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return -1;
    }
    if (TARVSchedTaskGetByID(pTask->id, old.get()) < 0) {
        TARV_LOG(LOG_ERR, "get task failed. id:[%ld] " TLIBC_ERR_FMT,
                 static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
        return -1;
    }

    // Remains the result when the plugin init fails, since the edit is then skipped.
    int result = -1;
    tarv::MallocPtr<TARV_SCHED_PLUGIN> ctx(
        static_cast<TARV_SCHED_PLUGIN *>(calloc(1, sizeof(TARV_SCHED_PLUGIN))));
    if (!ctx) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (TARVSchedTaskPluginInit(ctx.get(), "task_edit", old.get(), pTask) == 0) {
        ctx->result = -1;
        if (TARVSchedTaskPluginAction(TARV_PLUGIN_ACTION_PRE, ctx.get()) < 0)
            TARV_LOG(LOG_ERR, "Fail to execute task plugin (PRE)");
        result = BackendEdit(pTask);
    }

    // The record keeps the edit's own failure, whatever the hook run records.
    tarv::ErrorKeep keep;
    // The context held -1 for the PRE scripts; the POST scripts need the real result, so it is set
    // before they run.
    ctx->result = result;
    if (TARVSchedTaskPluginAction(TARV_PLUGIN_ACTION_POST, ctx.get()) < 0)
        TARV_LOG(LOG_ERR, "Fail to execute task plugin (POST)");
    TARVSchedTaskPluginExit(ctx.get());
    return result;
}
