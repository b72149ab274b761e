/*
 * Frees a whole task list, reading each next pointer before its node is freed, and leaves the
 * caller's pointer null.
 */
#include <syslog.h>

#include <cstdlib>

#include "tarv/error.h"
#include "tarv/sched.h"

int TARVSchedTaskListFree(TARV_SCHED_TASK **ppList)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != ppList))
        return -1;
    TARV_SCHED_TASK *pTask = *ppList;
    while (pTask != nullptr) {
        TARV_SCHED_TASK *next = pTask->next;
        free(pTask);
        pTask = next;
    }
    *ppList = nullptr;
    return 0;
}
