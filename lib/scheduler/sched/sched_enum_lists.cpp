/*
 * Holds the names of a task's states and schedule types. A row with a null name ends each list,
 * and the lookups stop on that name, not on the value -1, so it must stay last.
 */
#include "sched_enum_lists.h"

const TARV_SCHED_ENUM tarv_sched_state_enum[] = {
    {TARV_SCHED_STATE_DISABLED, "disabled"},
    {TARV_SCHED_STATE_ENABLED, "enabled"},
    {TARV_SCHED_STATE_NOT_EXISTED, "NotExisted"},
    {-1, nullptr},
};

const TARV_SCHED_ENUM tarv_sched_type_enum[] = {
    {TARV_SCHED_TYPE_ONCE, "once"},
    {TARV_SCHED_TYPE_DAILY, "daily"},
    {TARV_SCHED_TYPE_WEEKLY, "weekly"},
    {TARV_SCHED_TYPE_MONTHLY, "monthly"},
    {TARV_SCHED_TYPE_YEARLY, "yearly"},
    {-1, nullptr},
};
