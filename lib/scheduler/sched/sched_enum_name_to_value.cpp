/*
 * Finds the number that belongs to a name in an enumeration list. EnumValueFind does the search
 * and leaves the error record alone; TARVSchedEnumNameToValue checks the arguments first and
 * records a name that is not found.
 */
#include <syslog.h>

#include <cstring>

#include "sched_parm.h"
#include "tarv/error.h"
#include "tarv/sched.h"

int32_t tarv::sched::EnumValueFind(const TARV_SCHED_ENUM *enumList, const char *szName)
{
    for (const TARV_SCHED_ENUM *row = enumList; row->szName != nullptr; ++row) {
        // Case matters here: "daily" matches and "Daily" does not.
        if (strcmp(row->szName, szName) == 0)
            return row->value;
    }
    return -1;
}

int32_t TARVSchedEnumNameToValue(const TARV_SCHED_ENUM *enum_list, const char *szName)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != enum_list) || !TLIBC_CHECK_ARG(NULL != szName))
        return -1;
    const int32_t value = tarv::sched::EnumValueFind(enum_list, szName);
    if (value == -1)
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
    return value;
}
