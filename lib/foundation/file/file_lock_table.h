// The process's lock table, shared by the lock, unlock and close-all functions.
#ifndef TARV_LIB_FILE_LOCK_TABLE_H
#define TARV_LIB_FILE_LOCK_TABLE_H

#include "tarv/lock.h"

namespace tarv::filelock {

inline constexpr char kLockDir[] = "/tmp/lock";

// 28 rows and the closing row with bit 0.
extern TLIBLOCKENTRY g_table[29];

// Clears a row after its file was closed.
inline void ClearRow(TLIBLOCKENTRY &row)
{
    row.fp = nullptr;
    row.refCount = 0;
    row.heldOp = 0;
}

}  // namespace tarv::filelock

#endif
