/* The one table of the scheduled-task record's accessors. tarv/tarvschedsetter.h and
 * tarv/tarvschedgetter.h expand it into their declarations, the scheduler into the
 * bodies, so every field gets its named C functions from one row. */
#ifndef TARV_TARVSCHEDFIELDS_H
#define TARV_TARVSCHEDFIELDS_H

/* Each row is one of:
 *   NUMBER(Name, member, type)     TARVSchedTaskSet<Name>, TARVSchedTaskGet<Name>
 *   FLAG(Name, member)             the same, stored and read as 1 or 0
 *   TYPE(Name, value)              TARVSchedTaskSetType<Name>, TARVSchedTaskIsType<Name>
 *   TEXT(Name, member)             TARVSchedTaskSet<Name>, TARVSchedTaskGet<Name>
 *   TEXT_GET_ONLY(Name, member)    TARVSchedTaskGet<Name> only
 * TARVSchedTaskIsNew (id == -1) is the one accessor outside the table. */
#define TARV_SCHED_TASK_ACCESSORS(NUMBER, FLAG, TYPE, TEXT, TEXT_GET_ONLY) \
    NUMBER(Backend, backend, int32_t)                                      \
    NUMBER(ID, id, int32_t)                                                \
    NUMBER(Owner, owner, uint32_t)                                         \
    NUMBER(StartYear, startYear, uint32_t)                                 \
    NUMBER(StartMonth, startMonth, uint32_t)                               \
    NUMBER(StartDay, startDay, uint32_t)                                   \
    NUMBER(RunHour, runHour, uint32_t)                                     \
    NUMBER(RunMin, runMin, uint32_t)                                       \
    NUMBER(RepeatHour, repeatHour, uint32_t)                               \
    NUMBER(LastWorkHour, lastWorkHour, uint32_t)                           \
    FLAG(Enabled, state)                                                   \
    FLAG(SimpleEditForm, blSimpleEditForm)                                 \
    FLAG(Listable, blListable)                                             \
    FLAG(CanEditName, blCanEditName)                                       \
    FLAG(CanEditOwner, blCanEditOwner)                                     \
    FLAG(CanRunAppSameTime, blCanRunAppSameTime)                           \
    FLAG(CanRunTaskSameTime, blCanRunTaskSameTime)                         \
    FLAG(CanRunFromUI, blCanRunFromUI)                                     \
    FLAG(CanDeleteFromUI, blCanDeleteFromUI)                               \
    FLAG(CanEditFromUI, blCanEditFromUI)                                   \
    TYPE(Once, TARV_SCHED_TYPE_ONCE)                                       \
    TYPE(Daily, TARV_SCHED_TYPE_DAILY)                                     \
    TYPE(Weekly, TARV_SCHED_TYPE_WEEKLY)                                   \
    TYPE(Monthly, TARV_SCHED_TYPE_MONTHLY)                                 \
    TYPE(Yearly, TARV_SCHED_TYPE_YEARLY)                                   \
    TEXT(Name, szName)                                                     \
    TEXT_GET_ONLY(NextTriggerTime, szNextTriggerTime)                      \
    TEXT(Week, szWeek)                                                     \
    TEXT(EditDialog, szEditDialog)                                         \
    TEXT(EditForm, szEditForm)                                             \
    TEXT(App, szApp)                                                       \
    TEXT(AppName, szAppName)                                               \
    TEXT(AppArgs, szAppArgs)                                               \
    TEXT(Action, szAction)                                                 \
    TEXT(Cmd, szCmd)

/* For a kind that a header does not expand. */
#define TARV_SCHED_ACCESSOR_NONE(Name, member)

#endif
