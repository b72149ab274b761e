#include <cstdio>

#include "common/sem.h"
#include "tarv/ebox.h"

int TARVEBox3xxxSemGet(EBOX_HANDLE *h, int *pSemId)
{
    if (h == nullptr || pSemId == nullptr)
        return 0;
    const key_t key = static_cast<key_t>(EBOX_SEM_KEY_BASE + h->hostNo);
    // Only root drives the GPIO files: nobody else may hold or reset the lock.
    char what[48];
    snprintf(what, sizeof(what), "the GPIO files of host %d", h->hostNo);
    const int id = tarv::RootSemSetGet(key, what);
    if (id < 0)
        return 0;
    *pSemId = id;
    return 1;
}
