// The registry of backends: one operation table per backend, filled once per process.
#include <syslog.h>

#include <cstring>

#include "backend_registry.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/sched_backend.h"

namespace {

// The order matters: a task is looked up by id in the rows' order, and the crontab backend
// claims every id.
const tarv::sched::BackendEntry kBuiltIn[] = {
    {TARV_SCHED_BACKEND_TARVSCHEDULE, "tarvschedule", "tarvschedule_init", tarvschedule_init},
    {TARV_SCHED_BACKEND_TARVAUTOPOWER, "tarvautopower", "tarvautopower_init", tarvautopower_init},
};

const tarv::sched::BackendEntry *g_entries = kBuiltIn;
int g_entryCount = static_cast<int>(sizeof(kBuiltIn) / sizeof(kBuiltIn[0]));

TARV_SCHED_BACKEND g_rows[TARV_SCHED_BACKEND_MAX];
int g_count = 0;
bool g_initialised = false;

}  // namespace

namespace tarv::sched {

TARV_SCHED_BACKEND *BackendRows(int *pCount)
{
    *pCount = g_count;
    return g_rows;
}

void BackendTableSet(const BackendEntry *entries, int count)
{
    g_entries = entries != nullptr ? entries : kBuiltIn;
    g_entryCount = entries != nullptr ? count : static_cast<int>(sizeof(kBuiltIn) / sizeof(kBuiltIn[0]));
    memset(g_rows, 0, sizeof(g_rows));
    g_count = 0;
    g_initialised = false;
}

}  // namespace tarv::sched

int TARVSchedBackendInit(void)
{
    if (g_initialised)
        return 0;
    for (int i = 0; i < g_entryCount; ++i) {
        const tarv::sched::BackendEntry &entry = g_entries[i];
        if (g_count == TARV_SCHED_BACKEND_MAX) {
            TARV_LOG(LOG_ERR, "Too many backends");
            g_count = 0;
            return -1;
        }
        // A row left by an earlier failed attempt must not keep its old slots.
        memset(&g_rows[g_count], 0, sizeof(g_rows[g_count]));
        g_rows[g_count].id = entry.id;
        if (entry.init(entry.name, &g_rows[g_count]) < 0) {
            TARV_LOG(LOG_ERR, "Backend init failed on backends %s.",
                     entry.initName);
            g_count = 0;
            return -1;
        }
        ++g_count;
    }
    g_initialised = true;
    return 0;
}
