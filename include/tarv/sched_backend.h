/* The task scheduler's backends: the operation table each backend fills, the process-wide
 * registry of those tables, the hook-script run around task edits and creates, and the
 * operations of the crontab backend "tarvschedule" (id -2). */
#ifndef TARV_SCHED_BACKEND_H
#define TARV_SCHED_BACKEND_H

#include <stdint.h>

#include "tarv/plugin.h"
#include "tarv/sched.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_SCHED_BACKEND_MAX       16 /* rows of the registry */
#define TARV_SCHED_BACKEND_NAME_SIZE 32

/* Accepts a task for a list (non-zero) or not. */
typedef int (*TARV_SCHED_TASK_FILTER)(TARV_SCHED_TASK *pTask);

/* Status codes of a backend's run. */
#define TARV_SCHED_RUN_DONE        3 /* the command exited with 0 */
#define TARV_SCHED_RUN_NOT_STARTED 4 /* the command could not be started */
#define TARV_SCHED_RUN_SIGNALLED   6 /* ended by a signal; the comment holds its number */
#define TARV_SCHED_RUN_FAILED      7 /* non-zero exit; the comment holds the status */

/* One backend's operations; a slot the backend leaves empty is NULL. */
typedef struct _tag_TARV_SCHED_BACKEND_ {
    int32_t id;                                   /* set by the registry */
    char name[TARV_SCHED_BACKEND_NAME_SIZE];      /* set by the backend's init */
    /* Writes the backend's tasks to the system; each backend calls it after a change. */
    int (*sync)(void);
    /* Stores a new task and writes its id into it: >= 0 or -1. */
    int (*create)(TARV_SCHED_TASK *pTask);
    /* Stores the task under its id: >= 0 or -1. */
    int (*edit)(TARV_SCHED_TASK *pTask);
    /* The "delete" operation (a reserved word in C++): 1 removed, 0 absent, -1 error. */
    int (*delete_)(int32_t id);
    int (*get_default)(TARV_SCHED_TASK *pTask);
    /* Non-zero when the id belongs to the backend; NULL: asked about every id. */
    int (*owns_id)(int32_t id);
    /* 1 found, 0 not here, -1 error. */
    int (*get_by_id)(int32_t id, TARV_SCHED_TASK *pTask);
    /* Runs the task now: 0 or -1, with a status code and a short comment. */
    int (*run)(TARV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment);
    /* Appends the tasks the filter accepts (NULL: all) to *ppList: their number or -1. */
    int (*list)(TARV_SCHED_TASK **ppList, TARV_SCHED_TASK_FILTER filter);
} TARV_SCHED_BACKEND;

/* Fills the registry once per process: row 0 "tarvschedule", row 1 "tarvautopower".
 * 0, or -1 with the registry left empty. */
int TARVSchedBackendInit(void);

/* The hook context of one edit or create. */
typedef struct _tag_TARV_SCHED_PLUGIN_ {
    TARVPLUGIN plugin;
    int32_t result;              /* passed as RESULT */
    TARV_SCHED_TASK *pOldTask;   /* NULL for a create */
    TARV_SCHED_TASK *pNewTask;
} TARV_SCHED_PLUGIN;

/* Collects the "task_scheduler" scripts of szEvent ("task_edit", "task_create"). 0 or -1. */
int TARVSchedTaskPluginInit(TARV_SCHED_PLUGIN *pCtx, const char *szEvent, TARV_SCHED_TASK *pOld,
                            TARV_SCHED_TASK *pNew);
/* Runs the scripts with "--pre" (4) or "--post" (5), RESULT and the ORG_ and NEW_ values
 * of the tasks in their environment (each value cut to 31 characters). 0 or -1. */
int TARVSchedTaskPluginAction(int phase, TARV_SCHED_PLUGIN *pCtx);
int TARVSchedTaskPluginExit(TARV_SCHED_PLUGIN *pCtx);

/* The backends' inits: each accepts only its own name, stores it and fills its slots. */
int tarvschedule_init(const char *szName, TARV_SCHED_BACKEND *pBackend);
int tarvautopower_init(const char *szName, TARV_SCHED_BACKEND *pBackend);

/* The crontab backend. Its task store is the section file "/tmp/scheduled_tasks" (read)
 * with the kept copy "/usr/tarv/etc/scheduled_tasks" (written after every change), one
 * section per task named by its id; every change rewrites the task lines of
 * "/etc/crontab", each of which starts "/tmp/tarvschedtask --run id=N". */
int tarvschedule_list(TARV_SCHED_TASK **pTaskList, TARV_SCHED_TASK_FILTER filter);
int tarvschedule_get_by_id(int32_t id, TARV_SCHED_TASK *pTask);
int tarvschedule_get_default(TARV_SCHED_TASK *pTask);
int tarvschedule_create(TARV_SCHED_TASK *pTask);
int tarvschedule_edit(TARV_SCHED_TASK *pTask);
int tarvschedule_delete(int32_t id);
/* The id the next create gives: the lowest positive id not stored. 0 or -1. */
int tarvschedule_id_alloc(int32_t *pID);
/* Writes the task's section (pTask given: 1 or -1) or removes the section of id (pTask
 * NULL: 1 removed, 0 absent, -1 error), in both copies of the store. */
int tarvschedule_section_write(int32_t id, TARV_SCHED_TASK *pTask);
int tarvschedule_sync(void);
int tarvschedule_run(TARV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment);

#ifdef __cplusplus
}
#endif

#endif
