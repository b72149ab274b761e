/* The task scheduler: the scheduled-task record, its conversion to and from the key=value
 * pairs of the task store, the enumeration names and the scheduler's dates. The record's
 * field accessors are in tarv/tarvschedsetter.h and tarv/tarvschedgetter.h. */
#ifndef TARV_SCHED_H
#define TARV_SCHED_H

#include <stdint.h>

#include "tarv/hash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Backends that keep tasks. */
#define TARV_SCHED_BACKEND_TARVSCHEDULE (-2) /* crontab-based scheduled tasks */
#define TARV_SCHED_BACKEND_TARVAUTOPOWER (-3) /* power schedules */

/* The id of a task that is not stored yet. */
#define TARV_SCHED_TASK_ID_NEW (-1)

typedef enum _tag_TARV_SCHED_STATE_ {
    TARV_SCHED_STATE_DISABLED = 0,
    TARV_SCHED_STATE_ENABLED = 1,
    TARV_SCHED_STATE_NOT_EXISTED = 2, /* a lookup found no such task */
} TARV_SCHED_STATE;

typedef enum _tag_TARV_SCHED_TYPE_ {
    TARV_SCHED_TYPE_ONCE = 0,
    TARV_SCHED_TYPE_DAILY = 1,
    TARV_SCHED_TYPE_WEEKLY = 2,
    TARV_SCHED_TYPE_MONTHLY = 3,
    TARV_SCHED_TYPE_YEARLY = 4,
} TARV_SCHED_TYPE;

/* Widths of the text fields, NUL included. */
#define TARV_SCHED_NAME_SIZE              4096
#define TARV_SCHED_NEXT_TRIGGER_TIME_SIZE 1024
#define TARV_SCHED_WEEK_SIZE              8
#define TARV_SCHED_EDIT_DIALOG_SIZE       1024
#define TARV_SCHED_EDIT_FORM_SIZE         1024
#define TARV_SCHED_APP_SIZE               1024
#define TARV_SCHED_APP_NAME_SIZE          1024
#define TARV_SCHED_APP_ARGS_SIZE          8192
#define TARV_SCHED_ACTION_SIZE            1024
#define TARV_SCHED_CMD_SIZE               16384

/* One scheduled task, whichever backend keeps it; a task list is chained through next.
 * Outside the scheduler, read and change it only through the accessors. */
typedef struct _tag_TARV_SCHED_TASK_ {
    struct _tag_TARV_SCHED_TASK_ *next;
    int32_t backend;
    int32_t id;
    uint32_t owner;                                        /* user id */
    char szName[TARV_SCHED_NAME_SIZE];
    char szNextTriggerTime[TARV_SCHED_NEXT_TRIGGER_TIME_SIZE]; /* computed, never stored */
    int32_t state;                                         /* TARV_SCHED_STATE */
    int32_t type;                                          /* TARV_SCHED_TYPE */
    char szWeek[TARV_SCHED_WEEK_SIZE];                     /* '0'/'1', Sunday first */
    uint32_t startYear;
    uint32_t startMonth;
    uint32_t startDay;
    uint32_t runHour;
    uint32_t runMin;
    uint32_t repeatHour;                                   /* 0: one run a day */
    uint32_t lastWorkHour;
    char szEditDialog[TARV_SCHED_EDIT_DIALOG_SIZE];
    char szEditForm[TARV_SCHED_EDIT_FORM_SIZE];
    int32_t blSimpleEditForm;
    int32_t blListable;
    int32_t blCanEditName;
    int32_t blCanEditOwner;
    int32_t blCanRunAppSameTime;
    int32_t blCanRunTaskSameTime;
    int32_t blCanRunFromUI;
    int32_t blCanDeleteFromUI;
    int32_t blCanEditFromUI;
    char szApp[TARV_SCHED_APP_SIZE];
    char szAppName[TARV_SCHED_APP_NAME_SIZE];
    char szAppArgs[TARV_SCHED_APP_ARGS_SIZE];
    char szAction[TARV_SCHED_ACTION_SIZE];
    char szCmd[TARV_SCHED_CMD_SIZE];                       /* shell command of a run */
} TARV_SCHED_TASK;

/* A name of an enumeration value; a list ends with {-1, NULL}. */
typedef struct _tag_TARV_SCHED_ENUM_ {
    int32_t value;
    const char *szName;
} TARV_SCHED_ENUM;

typedef struct _tag_TARV_SCHED_DATE_ {
    uint32_t year;    /* four digits */
    uint32_t month;   /* 1 to 12 */
    uint32_t day;
    uint32_t weekday; /* 0 Sunday to 6 Saturday */
    uint32_t hour;
    uint32_t minute;
} TARV_SCHED_DATE;

/* A new task with the defaults of the crontab backend (backend -2, id -1), or NULL.
 * Free it with TARVSchedTaskFree. */
TARV_SCHED_TASK *TARVSchedTaskAlloc(void);
/* Frees one record: 0, or -1 for NULL. */
int TARVSchedTaskFree(TARV_SCHED_TASK *pTask);
/* Frees every task of the list at *ppList and leaves it NULL: 0, or -1 for NULL ppList. */
int TARVSchedTaskListFree(TARV_SCHED_TASK **ppList);

/* The task operations, each dispatched to the backend that keeps the task (the registry
 * and the backends are in tarv/sched_backend.h). 0 or -1 with the error record set. */
/* Fills pTask with the defaults of the backend named in its backend field. */
int TARVSchedTaskGetDefault(TARV_SCHED_TASK *pTask);
/* Id -1 creates the task (its new id is written into it); any other id edits it. */
int TARVSchedTaskSave(TARV_SCHED_TASK *pTask);
/* Id -1: the defaults of pTask's backend (set that field first); else the stored task. */
int TARVSchedTaskLoad(int32_t id, TARV_SCHED_TASK *pTask);
/* The stored task of an id, from whichever backend has it; -1 with 0x2000 when none. */
int TARVSchedTaskGetByID(int32_t id, TARV_SCHED_TASK *pTask);
/* A new task in its backend (the backend's result); runs the "task_create" hook scripts
 * only when no backend takes it. */
int TARVSchedTaskCreate(TARV_SCHED_TASK *pTask);
/* Stores the task under its id, between the "task_edit" hook runs; the backend's result. */
int TARVSchedTaskEdit(TARV_SCHED_TASK *pTask);

/* The text "YYYY-MM-DD HH:MM" of the task's next run after now, or "N/A", into its next
 * trigger time field. 0 or -1. */
int TARVSchedTaskNextTriggerTimeCalc(TARV_SCHED_TASK *pTask);
/* Brings a date with an overflowing day or month into the calendar (April 31 becomes
 * May 1) and sets its weekday, in local time. 0 or -1. */
int SchedDateNormalize(TARV_SCHED_DATE *pDate);

/* '0'/'1' per name of names (n of them): '1' where the comma-separated szList holds the
 * name, ignoring case. And back: the names of the marked positions of szMask, joined by
 * ",". Each returns its own buffer of 4096 bytes, overwritten by its next call, or NULL. */
char *TARVSchedMaskFromNameList(const char *szList, const char *const names[], int n);
char *TARVSchedMaskToNameList(const char *szMask, const char *const names[], int n);

/* Sorts a task list in place by a key of the stored pairs ("id", "name", "state" ... and
 * "backend", "next trigger time"), stable, ascending for order 1 and descending for any
 * other order. 0 (also for an empty list), or -1 for a key not known (error record left
 * alone) or a bad argument. The ByParm form takes the key's row number (0 to 30). */
int TARVSchedTaskListSort(TARV_SCHED_TASK **pTaskList, const char *szKey, int order);
int SchedTaskListSortByParm(TARV_SCHED_TASK **pTaskList, int row, int order);

/* The task from the key=value pairs of its stored section, and back. The command is
 * stored in Base64; no stored value holds a newline. 0 or -1. */
int TARVSchedTaskFromHash(TARV_SCHED_TASK *pTask, TLIBSZHASH *pHash);
int TARVSchedTaskToHash(TLIBSZHASH **ppHash, TARV_SCHED_TASK *pTask);

/* Name of a value (NULL with 0x2000 when absent) and value of a name (-1 with 0x2000). */
const char *TARVSchedEnumValueToName(const TARV_SCHED_ENUM *enum_list, int32_t value);
int32_t TARVSchedEnumNameToValue(const TARV_SCHED_ENUM *enum_list, const char *szName);

/* -1, 0 or 1 as pDate1's day is before, the same as or after pDate2's (time not compared);
 * -1 also for a NULL argument. */
int TARVSchedDateCompare(const TARV_SCHED_DATE *pDate1, const TARV_SCHED_DATE *pDate2);
/* All six fields from the local time of now: 0 or -1. */
int TARVSchedDateNowGet(TARV_SCHED_DATE *pDate);
/* "YYYY/M/D" into year, month and day; "H:MM" into hour and minute. No range checks.
 * 0, or -1 with 0x4000 for another form. */
int TARVSchedDateParse(const char *szDateOrg, TARV_SCHED_DATE *pDate);
int TARVSchedTimeParse(const char *szTimeOrg, TARV_SCHED_DATE *pDate);
/* Seeds the random generator once per process. */
void TARVSchedRandInit(void);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using SchedTaskOwner = Owner<TARV_SCHED_TASK, TARVSchedTaskFree>;
}  /* namespace tarv */
#endif

#endif
