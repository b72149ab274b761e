/*
 * Frees a single task; its next pointer is not followed.
 */
#include <syslog.h>

#include <cstdlib>

#include "tarv/error.h"
#include "tarv/sched.h"

int TARVSchedTaskFree(TARV_SCHED_TASK *pTask)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTask))
        return -1;
    free(pTask);
    return 0;
}
