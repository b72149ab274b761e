/*
 * Queues a folder change, turning a file deletion into a folder deletion.
 */
#include "tarv/index.h"

int TARVIndexIndexDirAdd(const char *szPath, int op)
{
    if (op == TARV_MINDEX_DELETE_FILE)
        op = TARV_MINDEX_DELETE_DIR;
    return TARVIndexIndexAddEx(szPath, nullptr, op, nullptr, 0);
}
