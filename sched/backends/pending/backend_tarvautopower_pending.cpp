// The power-schedule backend is not built yet. Until it is, its row in the registry holds
// only its name, so that every operation on a power task reports that no backend takes
// it. The real backend replaces this file.
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/sched_backend.h"

int tarvautopower_init(const char *szName, TARV_SCHED_BACKEND *pBackend)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szName) || !TLIBC_CHECK_ARG(NULL != pBackend))
        return -1;
    if (strcmp(szName, "tarvautopower") != 0) {
        TARV_LOG(LOG_ERR, "backend name is mismatch for tarvautopower!! [%s]",
                 szName);
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    snprintf(pBackend->name, sizeof(pBackend->name), "%s", szName);
    return 0;
}
