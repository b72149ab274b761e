#include <cstdio>

#include "file_lock_table.h"
#include "tarv/error.h"
#include "tarv/lock.h"

// Closing (not unlocking) leaves the parent's flocks in force: they belong to the open
// file descriptions the two processes share.
int TLIBCFileLockCloseAll(void)
{
    using namespace tarv::filelock;
    int rc = 0;
    for (TLIBLOCKENTRY *row = g_table; row->bit != 0; ++row) {
        if (row->fp != nullptr && fclose(row->fp) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            rc = -1;
        }
        ClearRow(*row);
    }
    return rc;
}
