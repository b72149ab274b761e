// The setters are expanded inside tarv/tarvschedsetter.h, so that their log lines and error
// records name that header, as they always have.
#include <syslog.h>

#include <cstddef>
#include <cstring>

#include "tarv/error.h"
#include "tarv/sched.h"

#define TARV_SCHED_SETTER_DEFINE

// Stores the number with no range check, so a caller must pass a value that fits the member: the
// assignment converts silently to the member's type.
#define TARV_SCHED_SETTER_NUMBER(Name, member, type)                  \
    int TARVSchedTaskSet##Name(TARV_SCHED_TASK *pTask, type value)    \
    {                                                                 \
        if (!TLIBC_CHECK_ARG(((void *)0) != pTask))                   \
            return -1;                                                \
        pTask->member = value;                                        \
        return 0;                                                     \
    }

// Only exactly 1 turns the flag on; 0, 2 and -1 all store 0.
#define TARV_SCHED_SETTER_FLAG(Name, member)                          \
    int TARVSchedTaskSet##Name(TARV_SCHED_TASK *pTask, int32_t value) \
    {                                                                 \
        if (!TLIBC_CHECK_ARG(((void *)0) != pTask))                   \
            return -1;                                                \
        pTask->member = value == 1 ? 1 : 0;                           \
        return 0;                                                     \
    }

// Each expansion fixes one type constant, so the resulting setter takes no value and changes
// nothing but the type.
#define TARV_SCHED_SETTER_TYPE(Name, value)                           \
    int TARVSchedTaskSetType##Name(TARV_SCHED_TASK *pTask)            \
    {                                                                 \
        if (!TLIBC_CHECK_ARG(((void *)0) != pTask))                   \
            return -1;                                                \
        pTask->type = (value);                                        \
        return 0;                                                     \
    }

// member must be a char array, because sizeof gives its capacity here; for a pointer it would give
// the pointer's size. A longer text is cut without an error: with a 16-byte member, 20 characters
// keep their first 15 and the terminator lands at index 15. An empty text leaves just the
// terminator at index 0. Bytes after the terminator keep their former content.
#define TARV_SCHED_SETTER_TEXT(Name, member)                                          \
    int TARVSchedTaskSet##Name(TARV_SCHED_TASK *pTask, const char *szVal)             \
    {                                                                                 \
        if (!TLIBC_CHECK_ARG(((void *)0) != szVal) || !TLIBC_CHECK_ARG(NULL != pTask)) \
            return -1;                                                                \
        const size_t len = strnlen(szVal, sizeof(pTask->member) - 1);                 \
        memcpy(pTask->member, szVal, len);                                            \
        pTask->member[len] = '\0';                                                    \
        return 0;                                                                     \
    }

#include "tarv/tarvschedsetter.h"
