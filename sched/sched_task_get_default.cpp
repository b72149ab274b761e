#include <syslog.h>

#include "sched_default_source.h"
#include "sched_parm.h"
#include "tarv/error.h"
#include "tarv/sched.h"

namespace {

tarv::sched::DefaultSource g_source = nullptr;

// The crontab backend's defaults, filled through the parameter table as that backend does.
// Its name ("Task %ld" with the id the next create gives) needs the task store, so it stays
// empty here; a create names a task that has none.
int CrontabDefaultsFill(TARV_SCHED_TASK *pTask)
{
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    if (hash == nullptr) {
        syslog(LOG_ERR, "%s:%d Alloc hash failed. " TLIBC_ERR_FMT, __FILE_NAME__, __LINE__,
               TLIBC_ERR_ARGS);
        return -1;
    }
    static const char *const kPairs[][2] = {
        {"id", "-1"},         {"name", ""},       {"run hour", "0"},    {"run min", "0"},
        {"start year", "0"},  {"start month", "0"}, {"start day", "0"}, {"app", ""},
        {"app name", ""},     {"action", ""},     {"cmd", ""},          {"state", "enabled"},
        {"type", "daily"},
    };
    int result = 0;
    for (const auto &pair : kPairs) {
        if (TLIBCSzHashSetValue(&hash, pair[0], pair[1]) < 0) {
            result = -1;
            break;
        }
    }
    if (result == 0)
        result = tarv::sched::TaskFillFromHash(pTask, hash, false);
    TLIBCSzHashFree(hash);
    return result;
}

}  // namespace

tarv::sched::DefaultSource tarv::sched::DefaultSourceSet(DefaultSource source)
{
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
    if (pTask->backend == TARV_SCHED_BACKEND_TARVSCHEDULE)
        return CrontabDefaultsFill(pTask);
    TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
    syslog(LOG_ERR, "%s:%d No %s backend (%ld) is found for task [%ld] ", __FILE_NAME__, __LINE__,
           "get_default", static_cast<long>(pTask->backend), static_cast<long>(pTask->id));
    return -1;
}
