/*
 * Finds the name for a value, taking the first row that matches. The result points to the list's
 * own string, so the caller must not free it.
 */
#include <syslog.h>

#include "tarv/error.h"
#include "tarv/sched.h"

const char *TARVSchedEnumValueToName(const TARV_SCHED_ENUM *enum_list, int32_t value)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != enum_list))
        return nullptr;
    for (const TARV_SCHED_ENUM *row = enum_list; row->szName != nullptr; ++row) {
        if (row->value == value)
            return row->szName;
    }
    TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
    return nullptr;
}
