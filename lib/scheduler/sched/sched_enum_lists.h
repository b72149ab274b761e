// The name lists of the task's state and type fields, read by the parameter table; the
// public face is TARVSchedEnumValueToName and TARVSchedEnumNameToValue.
#ifndef TARV_SCHED_SCHED_ENUM_LISTS_H
#define TARV_SCHED_SCHED_ENUM_LISTS_H

#include "tarv/sched.h"

// "disabled", "enabled", "NotExisted" and "once", "daily", "weekly", "monthly", "yearly".
extern "C" {
extern const TARV_SCHED_ENUM tarv_sched_state_enum[];
extern const TARV_SCHED_ENUM tarv_sched_type_enum[];
}

#endif
