/*
 * Fills a task with defaults, either from an installed source function or from a backend's
 * get_default entry. Once DefaultSourceSet has installed a source, TARVSchedTaskGetDefault returns
 * its result and does not touch the backends; setting nullptr brings them back. The backend path
 * picks its row by pTask->backend, so the caller must set that field first.
 */
#include <syslog.h>

#include "backend_registry.h"
#include "common/log.h"
#include "sched_default_source.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"

namespace {

tarv::sched::DefaultSource g_source = nullptr;

}  // namespace

tarv::sched::DefaultSource tarv::sched::DefaultSourceSet(DefaultSource source)
{
    // The previous source is handed back so that the caller can restore it later.
    const DefaultSource old = g_source;
    g_source = source;
    return old;
}

int TARVSchedTaskGetDefault(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    if (g_source != nullptr)
        return g_source(pTask);
    if (TARVSchedBackendInit() < 0) {
        TARV_LOG(LOG_ERR, "Init backend failed. " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const int row = tarv::sched::BackendFind(pTask->backend, &TARV_SCHED_BACKEND::get_default);
    if (row < 0) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        TARV_LOG(LOG_ERR, "No %s backend (%ld) is found for task [%ld] ",
                 "get_default", static_cast<long>(pTask->backend), static_cast<long>(pTask->id));
        return -1;
    }
    int count = 0;
    const int result = tarv::sched::BackendRows(&count)[row].get_default(pTask);
    if (result < 0)
        TARV_LOG(LOG_ERR, "Failed to %s for backend [%ld] id:[%ld] " TLIBC_ERR_FMT,
                 "get_default", static_cast<long>(row), static_cast<long>(pTask->id), TLIBC_ERR_ARGS);
    return result;
}
