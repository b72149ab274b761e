// The "task_scheduler" hook scripts around a task edit or create.
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/plugin.h"
#include "tarv/sched_backend.h"

namespace {

// Values reach the scripts cut to this buffer.
constexpr size_t kArgSize = 32;

// The task's values under the names prefix + NAME: false at the first failing store.
bool SetTaskArgs(TARVPLUGIN *plugin, const char *prefix, const TARV_SCHED_TASK *t)
{
    // A value keeps at most 31 characters plus the terminator. All the stores below share these
    // two buffers, so value has to be filled before set runs.
    char value[kArgSize];
    char name[64];
    auto set = [&](const char *key) {
        snprintf(name, sizeof(name), "%s%s", prefix, key);
        return TARVPluginSetArg(plugin, name, value) == 0;
    };
    // The value goes through snprintf's variable arguments unconverted, so format must match the
    // type of v exactly; the callers' casts see to that.
    auto number = [&](const char *key, const char *format, auto v) {
        snprintf(value, sizeof(value), format, v);
        return set(key);
    };
    // strnlen bounds the read to the field's own array, so a field filled to its last byte without
    // a terminator is not read past its end. A 40-character name would arrive as its first 31.
    auto text = [&](const char *key, const char *field, size_t cbField) {
        snprintf(value, sizeof(value), "%.*s", static_cast<int>(strnlen(field, cbField)), field);
        return set(key);
    };
    // The chain stops at the first store that fails, leaving the ones before it already set.
    return number("TASK_ID", "%ld", static_cast<long>(t->id)) &&
           number("BACKEND", "%ld", static_cast<long>(t->backend)) &&
           number("OWNER", "%u", static_cast<unsigned>(t->owner)) &&
           text("NAME", t->szName, sizeof(t->szName)) && number("STATE", "%d", static_cast<int>(t->state)) &&
           number("TYPE", "%d", static_cast<int>(t->type)) && text("APP", t->szApp, sizeof(t->szApp)) &&
           number("YEAR", "%u", static_cast<unsigned>(t->startYear)) &&
           number("MONTH", "%u", static_cast<unsigned>(t->startMonth)) &&
           number("DAY", "%u", static_cast<unsigned>(t->startDay)) &&
           number("HOUR", "%u", static_cast<unsigned>(t->runHour)) &&
           number("MIN", "%u", static_cast<unsigned>(t->runMin)) &&
           number("REPEAT_HOUR", "%u", static_cast<unsigned>(t->repeatHour)) &&
           number("LAST_WORK_HOUR", "%u", static_cast<unsigned>(t->lastWorkHour)) &&
           text("WEEK", t->szWeek, sizeof(t->szWeek));
}

}  // namespace

// One of the two tasks may be null, but not both. The context keeps the pointers and copies
// nothing, so both tasks must stay alive until the last TARVSchedTaskPluginAction on it.
int TARVSchedTaskPluginInit(TARV_SCHED_PLUGIN *pCtx, const char *szEvent, TARV_SCHED_TASK *pOld,
                            TARV_SCHED_TASK *pNew)
{
    if (pCtx == nullptr || szEvent == nullptr || (pOld == nullptr && pNew == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Bad parameters");
        // TARVSchedTaskPluginAction refuses a context whose blInit is 0, so a caller that ignores
        // this failure runs no script.
        if (pCtx != nullptr)
            pCtx->plugin.blInit = 0;
        return -1;
    }
    memset(pCtx, 0, sizeof(*pCtx));
    pCtx->result = 0;
    pCtx->pOldTask = pOld;
    pCtx->pNewTask = pNew;
    if (TARVPluginInit("task_scheduler", szEvent, &pCtx->plugin) < 0) {
        TARV_LOG(LOG_ERR, "Fail to do plugin init" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        pCtx->plugin.blInit = 0;
        return -1;
    }
    return 0;
}

// Stores RESULT and the task values anew at each call, so a phase sees what the result and the
// tasks hold at that moment. The old task goes under ORG_ and the new one under NEW_, as in
// ORG_TASK_ID and NEW_TASK_ID; a null task gets no values. Any failing store returns -1 before the
// scripts are run.
int TARVSchedTaskPluginAction(int phase, TARV_SCHED_PLUGIN *pCtx)
{
    if (pCtx == nullptr || pCtx->plugin.blInit == 0)
        return -1;
    if (pCtx->pOldTask == nullptr && pCtx->pNewTask == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TARVPluginSetArgInt(&pCtx->plugin, "RESULT", pCtx->result) < 0)
        return -1;
    if (pCtx->pOldTask != nullptr && !SetTaskArgs(&pCtx->plugin, "ORG_", pCtx->pOldTask))
        return -1;
    if (pCtx->pNewTask != nullptr && !SetTaskArgs(&pCtx->plugin, "NEW_", pCtx->pNewTask))
        return -1;
    return TARVPluginAction(phase, &pCtx->plugin);
}

int TARVSchedTaskPluginExit(TARV_SCHED_PLUGIN *pCtx)
{
    if (pCtx == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TARVPluginExit(&pCtx->plugin) < 0) {
        TARV_LOG(LOG_ERR, "Fail to do plugin exit" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
