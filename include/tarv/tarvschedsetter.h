/* Setters of the scheduled-task record, one per field (the rows of tarv/tarvschedfields.h):
 *   number: TARVSchedTaskSetBackend, ...SetID, ...SetOwner, ...SetStartYear, ...SetStartMonth,
 *           ...SetStartDay, ...SetRunHour, ...SetRunMin, ...SetRepeatHour, ...SetLastWorkHour
 *           (pTask, value)
 *   flag:   TARVSchedTaskSetEnabled, ...SetSimpleEditForm, ...SetListable, ...SetCanEditName,
 *           ...SetCanEditOwner, ...SetCanRunAppSameTime, ...SetCanRunTaskSameTime,
 *           ...SetCanRunFromUI, ...SetCanDeleteFromUI, ...SetCanEditFromUI (pTask, value):
 *           1 when value is 1, else 0
 *   type:   TARVSchedTaskSetTypeOnce, ...Daily, ...Weekly, ...Monthly, ...Yearly (pTask)
 *   text:   TARVSchedTaskSetName, ...SetWeek, ...SetEditDialog, ...SetEditForm, ...SetApp,
 *           ...SetAppName, ...SetAppArgs, ...SetAction, ...SetCmd (pTask, szVal): cut to the
 *           field's width less one byte
 * Each gives 0, or -1 with 0x0D00 (logged) for a NULL argument. No range is checked. */
#ifndef TARV_TARVSCHEDSETTER_H
#define TARV_TARVSCHEDSETTER_H

#include <stdint.h>

#include "tarv/sched.h"
#include "tarv/tarvschedfields.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The scheduler defines TARV_SCHED_SETTER_DEFINE and its own forms of these to expand the
 * bodies here. */
#ifndef TARV_SCHED_SETTER_DEFINE
#define TARV_SCHED_SETTER_NUMBER(Name, member, type) \
    int TARVSchedTaskSet##Name(TARV_SCHED_TASK *pTask, type value);
#define TARV_SCHED_SETTER_FLAG(Name, member) \
    int TARVSchedTaskSet##Name(TARV_SCHED_TASK *pTask, int32_t value);
#define TARV_SCHED_SETTER_TYPE(Name, value) int TARVSchedTaskSetType##Name(TARV_SCHED_TASK *pTask);
#define TARV_SCHED_SETTER_TEXT(Name, member) \
    int TARVSchedTaskSet##Name(TARV_SCHED_TASK *pTask, const char *szVal);
#endif

TARV_SCHED_TASK_ACCESSORS(TARV_SCHED_SETTER_NUMBER, TARV_SCHED_SETTER_FLAG, TARV_SCHED_SETTER_TYPE,
                          TARV_SCHED_SETTER_TEXT, TARV_SCHED_ACCESSOR_NONE)

#ifdef __cplusplus
}
#endif

#endif
