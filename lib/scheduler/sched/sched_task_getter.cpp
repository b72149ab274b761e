// The getters and tests are expanded inside tarv/tarvschedgetter.h, so that their log lines
// and error records name that header, as they always have.
#include <syslog.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "tarv/error.h"
#include "tarv/sched.h"

#define TARV_SCHED_GETTER_DEFINE

// Defines a getter that copies one member to *pVal, converted to the given type by plain
// assignment. Both pointers are checked before the write, so a failed call leaves the caller's
// variable as it was.
#define TARV_SCHED_GETTER_NUMBER(Name, member, type)                                   \
    int TARVSchedTaskGet##Name(type *pVal, const TARV_SCHED_TASK *pTask)               \
    {                                                                                  \
        if (!TLIBC_CHECK_ARG(((void *)0) != pVal) || !TLIBC_CHECK_ARG(NULL != pTask))  \
            return -1;                                                                 \
        *pVal = pTask->member;                                                         \
        return 0;                                                                      \
    }

// Defines a yes-or-no getter. The answer, 1 or 0, goes to *pVal, while the return value only tells
// whether the arguments were valid, so callers must not read the return as the answer. The
// condition is pasted into the body, where it can use pTask, and is evaluated after the null
// check.
#define TARV_SCHED_GETTER_TEST(Function, condition)                                    \
    int Function(int32_t *pVal, const TARV_SCHED_TASK *pTask)                          \
    {                                                                                  \
        if (!TLIBC_CHECK_ARG(((void *)0) != pVal) || !TLIBC_CHECK_ARG(NULL != pTask))  \
            return -1;                                                                 \
        *pVal = (condition) ? 1 : 0;                                                   \
        return 0;                                                                      \
    }

// Only exactly 1 counts as set. The flags are stored as plain int32 numbers, so a section with 2
// or -1 loads as such and reads as 0 here.
#define TARV_SCHED_GETTER_FLAG(Name, member) \
    TARV_SCHED_GETTER_TEST(TARVSchedTaskGet##Name, pTask->member == 1)
// The parentheses keep value whole if it is given as an expression.
#define TARV_SCHED_GETTER_TYPE(Name, value) \
    TARV_SCHED_GETTER_TEST(TARVSchedTaskIsType##Name, pTask->type == (value))
// Tests for the id that makes TARVSchedTaskLoad fill in defaults instead of looking up a stored
// task.
#define TARV_SCHED_GETTER_IS_NEW \
    TARV_SCHED_GETTER_TEST(TARVSchedTaskIsNew, pTask->id == TARV_SCHED_TASK_ID_NEW)

// A field filled directly rather than through a setter may lack its NUL; never read past it.
#define TARV_SCHED_GETTER_TEXT(Name, member)                                                 \
    int TARVSchedTaskGet##Name(char *szBuf, size_t cbBuf, const TARV_SCHED_TASK *pTask)      \
    {                                                                                        \
        if (!TLIBC_CHECK_ARG(((void *)0) != szBuf) || !TLIBC_CHECK_ARG(0 < cbBuf) ||         \
            !TLIBC_CHECK_ARG(NULL != pTask))                                                 \
            return -1;                                                                       \
        const size_t len =                                                                   \
            std::min(strnlen(pTask->member, sizeof(pTask->member) - 1), cbBuf - 1);          \
        memcpy(szBuf, pTask->member, len);                                                   \
        szBuf[len] = '\0';                                                                   \
        return 0;                                                                            \
    }

#include "tarv/tarvschedgetter.h"
