// The parameter table: how each stored key of a task maps to its field, and how the field
// turns into text and back. The task conversion, the backends' defaults and the task-list
// sort are all driven by it.
#ifndef TARV_SCHED_SCHED_PARM_H
#define TARV_SCHED_SCHED_PARM_H

#include <cstddef>
#include <cstdint>

#include "tarv/hash.h"
#include "tarv/sched.h"

namespace tarv::sched {

// Number to text into a buffer of cbStr bytes (cut to it), and text to number. 0, or -1
// with the error record set.
using ToHashStrFn = int (*)(const void *private_data, char *str, size_t cbStr);
using FromHashStrFn = int (*)(void *private_data, const char *str);
// -1, 0 or 1.
using CompareFn = int (*)(const void *a, const void *b);

// One row. A row holds the offset of its field in TARV_SCHED_TASK rather than a pointer,
// so that the one table serves every task at once; Field() binds a row to a task.
struct TARV_SCHED_PARM {
    const char *key;
    int32_t blInHash;                // 1: stored and read; 0: used only to sort
    int32_t blRequired;              // 1: reading a task fails when the key is absent
    const char *szDefault;           // taken when a key that is not required is absent
    size_t offField;
    int32_t cbField;                 // width of a text field; 0 for numbers and enums
    const TARV_SCHED_ENUM *enumList; // set for enumerations
    ToHashStrFn ToHashStr;           // set for numbers
    FromHashStrFn fnFromHashStr;     // set for numbers
    CompareFn comparator;
};

// The 31 rows in their fixed order, then a row whose key is NULL.
extern const TARV_SCHED_PARM parm_table[];

inline void *Field(const TARV_SCHED_PARM &row, TARV_SCHED_TASK *pTask)
{
    return reinterpret_cast<char *>(pTask) + row.offField;
}
inline const void *Field(const TARV_SCHED_PARM &row, const TARV_SCHED_TASK *pTask)
{
    return reinterpret_cast<const char *>(pTask) + row.offField;
}

// The converters and comparators of the three kinds.
int SignedToHashStr(const void *private_data, char *str, size_t cbStr);
int SignedFromHashStr(void *private_data, const char *str);
int UnsignedToHashStr(const void *private_data, char *str, size_t cbStr);
int UnsignedFromHashStr(void *private_data, const char *str);
int SignedCompare(const void *a, const void *b);
int UnsignedCompare(const void *a, const void *b);
int TextCompare(const void *a, const void *b);

// The value of the row whose name equals szName, or -1; sets no error.
int32_t EnumValueFind(const TARV_SCHED_ENUM *enumList, const char *szName);

// Fills the task's stored fields from the pairs of pHash, row by row, taking the table's
// default for an absent key that is not required; the backend and the next trigger time
// are left alone. With blDecodeCmd the "cmd" value is Base64 and decoded whole from the
// hash (as a stored task has it); without, it is taken as it stands (a backend's defaults).
// 0, or -1 (logged) at the first failing row.
int TaskFillFromHash(TARV_SCHED_TASK *pTask, TLIBSZHASH *pHash, bool blDecodeCmd);

}  // namespace tarv::sched

#endif
