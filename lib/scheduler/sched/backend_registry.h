// The process-wide registry of backend operation tables, as the task dispatchers see it.
#ifndef TARV_SCHED_BACKEND_REGISTRY_H
#define TARV_SCHED_BACKEND_REGISTRY_H

#include <cstdint>

#include "tarv/sched_backend.h"

namespace tarv::sched {

// The filled rows (*pCount of them) of the registry.
TARV_SCHED_BACKEND *BackendRows(int *pCount);

// The position of the first row of the backend whose slot is set, or -1.
template <typename Slot>
int BackendFind(int32_t backend, Slot TARV_SCHED_BACKEND::*slot)
{
    int count = 0;
    TARV_SCHED_BACKEND *rows = BackendRows(&count);
    for (int i = 0; i < count; ++i) {
        if (rows[i].id == backend && rows[i].*slot != nullptr)
            return i;
    }
    return -1;
}

// A backend the registry fills: its id, its name and its init.
struct BackendEntry {
    int32_t id;
    const char *name;
    const char *initName;  // for the log line of a failed init
    int (*init)(const char *szName, TARV_SCHED_BACKEND *pBackend);
};

// For tests: the backends the registry fills from now on (entries NULL: the built-in two),
// with the registry emptied so that the next init starts again.
void BackendTableSet(const BackendEntry *entries, int count);

}  // namespace tarv::sched

#endif
