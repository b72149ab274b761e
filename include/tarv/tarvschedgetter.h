/* Getters and tests of the scheduled-task record, one per field (the rows of
 * tarv/tarvschedfields.h):
 *   number: TARVSchedTaskGetBackend, ...GetID, ...GetOwner, ...GetStartYear, ...GetStartMonth,
 *           ...GetStartDay, ...GetRunHour, ...GetRunMin, ...GetRepeatHour, ...GetLastWorkHour
 *           (pVal, pTask)
 *   flag:   TARVSchedTaskGetEnabled, ...GetSimpleEditForm, ...GetListable, ...GetCanEditName,
 *           ...GetCanEditOwner, ...GetCanRunAppSameTime, ...GetCanRunTaskSameTime,
 *           ...GetCanRunFromUI, ...GetCanDeleteFromUI, ...GetCanEditFromUI (pVal, pTask):
 *           1 when the field is 1, else 0
 *   type:   TARVSchedTaskIsTypeOnce, ...Daily, ...Weekly, ...Monthly, ...Yearly (pVal, pTask)
 *   text:   TARVSchedTaskGetName, ...GetNextTriggerTime, ...GetWeek, ...GetEditDialog,
 *           ...GetEditForm, ...GetApp, ...GetAppName, ...GetAppArgs, ...GetAction, ...GetCmd
 *           (szBuf, cbBuf, pTask): cut to cbBuf less one byte
 *   TARVSchedTaskIsNew (pVal, pTask): 1 for id -1
 * Each gives 0, or -1 with 0x0D00 (logged) for a NULL argument or a cbBuf of 0. */
#ifndef TARV_TARVSCHEDGETTER_H
#define TARV_TARVSCHEDGETTER_H

#include <stddef.h>
#include <stdint.h>

#include "tarv/sched.h"
#include "tarv/tarvschedfields.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The scheduler defines TARV_SCHED_GETTER_DEFINE and its own forms of these to expand the
 * bodies here. */
#ifndef TARV_SCHED_GETTER_DEFINE
#define TARV_SCHED_GETTER_NUMBER(Name, member, type) \
    int TARVSchedTaskGet##Name(type *pVal, const TARV_SCHED_TASK *pTask);
#define TARV_SCHED_GETTER_FLAG(Name, member) \
    int TARVSchedTaskGet##Name(int32_t *pVal, const TARV_SCHED_TASK *pTask);
#define TARV_SCHED_GETTER_TYPE(Name, value) \
    int TARVSchedTaskIsType##Name(int32_t *pVal, const TARV_SCHED_TASK *pTask);
#define TARV_SCHED_GETTER_TEXT(Name, member) \
    int TARVSchedTaskGet##Name(char *szBuf, size_t cbBuf, const TARV_SCHED_TASK *pTask);
#define TARV_SCHED_GETTER_IS_NEW \
    int TARVSchedTaskIsNew(int32_t *pVal, const TARV_SCHED_TASK *pTask);
#endif

TARV_SCHED_TASK_ACCESSORS(TARV_SCHED_GETTER_NUMBER, TARV_SCHED_GETTER_FLAG, TARV_SCHED_GETTER_TYPE,
                          TARV_SCHED_GETTER_TEXT, TARV_SCHED_GETTER_TEXT)
TARV_SCHED_GETTER_IS_NEW

#ifdef __cplusplus
}
#endif

#endif
