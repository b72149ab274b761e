/* The task scheduler's backends: the operation table each backend fills, the process-wide
 * registry of those tables, the hook-script run around task edits and creates, and the
 * operations of the crontab backend "tarvschedule" (id -2) and of the power-schedule
 * backend "tarvautopower" (id -3). */
#ifndef TARV_SCHED_BACKEND_H
#define TARV_SCHED_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#include "tarv/plugin.h"
#include "tarv/power.h"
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

/* The power-schedule backend. Its tasks are the entries of "/etc/power_sched.conf"; a
 * task's id encodes its whole entry: 60,000,000 (power-on) or 80,000,000 (power-off)
 * + enabled x 10,000,000 + weekday mask x 10,000 + hour x 100 + minute. After every change
 * the power-on list goes to the board's alarm and each enabled power-off entry becomes a
 * crontab line running "/usr/tarv/bin/tarv_poweroff_feasible_check". */
int32_t tarvautopower_get_from_psched(const TARV_POWER_SCHED *pSched, int blPowerOff);
/* 1 with the entry and its list filled, 0 for an id that is not this backend's, -1. */
int tarvautopower_psched_from_id(int32_t id, TARV_POWER_SCHED *pSched, int *pblPowerOff);
/* The task's fields of a power schedule (the id, the name and the fields the defaults
 * fill are kept). 0 or -1. */
int tarvautopower_task_from_psched(TARV_SCHED_TASK *pTask, const TARV_POWER_SCHED *pSched, int blPowerOff);
/* The entry of a task (its list is the caller's to choose). 0 or -1. */
int tarvautopower_psched_from_task(TARV_POWER_SCHED *pSched, const TARV_SCHED_TASK *pTask);
int tarvautopower_get_default(TARV_SCHED_TASK *pTask);
int tarvautopower_owns_id(int32_t id);
int tarvautopower_get_by_id(int32_t id, TARV_SCHED_TASK *pTask);
/* Power-on tasks then power-off tasks, each list last entry first, behind *pTaskList. */
int tarvautopower_list(TARV_SCHED_TASK **pTaskList, TARV_SCHED_TASK_FILTER filter);
/* The task's app args "poweron" or "poweroff" choose the list; the id becomes the entry's. */
int tarvautopower_create(TARV_SCHED_TASK *pTask);
/* Replaces the entry of the task's id in that id's list, whatever the app args say. The
 * task keeps its old id, so a second edit through the same record no longer finds its
 * entry (it is appended as a new one): read the task again after an edit. */
int tarvautopower_edit(TARV_SCHED_TASK *pTask);
int tarvautopower_delete(int32_t id);
int tarvautopower_sync(void);
/* A power-off task runs the feasibility check: status 3 when it exits 0, 7 with its exit
 * status, 6 with its signal, 7 with 127 or 126 when it is not there or cannot be run (as
 * a shell tells it), 4 when no child can be made; any other task gives 3. */
int tarvautopower_run(TARV_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment);
/* The parameter-table converters of the backend: a signed or unsigned 32-bit field to
 * text and back, and their three-way comparisons. */
int tarvautopower_long_to_hash_str(const void *private_data, char *str, size_t cbStr);
int tarvautopower_ulong_to_hash_str(const void *private_data, char *str, size_t cbStr);
int tarvautopower_long_from_hash_str(void *private_data, const char *str);
int tarvautopower_ulong_from_hash_str(void *private_data, const char *str);
int tarvautopower_long_cmp(const void *a, const void *b);
int tarvautopower_ulong_cmp(const void *a, const void *b);

#ifdef __cplusplus
}
#endif

#endif
