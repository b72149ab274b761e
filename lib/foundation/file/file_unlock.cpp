/*
 * Releases the file locks named in a bit mask, walking g_table up to the row whose bit is 0. A row
 * held more than once loses one reference; the last release closes its file. A failure is
 * remembered while the walk goes on.
 */
#include <sys/file.h>

#include <cstdint>

#include "file_lock_table.h"
#include "tarv/error.h"
#include "tarv/lock.h"

int TLIBCFileUnlock(int mask)
{
    using namespace tarv::filelock;
    // The low four bits select no row: 0x13 acts like 0x10.
    const uint32_t bits = static_cast<uint32_t>(mask) & ~0xFu;
    int rc = 0;
    for (TLIBLOCKENTRY *row = g_table; row->bit != 0; ++row) {
        if ((bits & row->bit) == 0 || row->fp == nullptr)
            continue;
        if (row->refCount > 1) {
            --row->refCount;
            continue;
        }
        // The row is cleared even when the unlock fails: closing the file drops the
        // lock anyway.
        bool unlocked = flock(fileno(row->fp), LOCK_UN) == 0;
        bool closed = fclose(row->fp) == 0;
        ClearRow(*row);
        if (!unlocked) {
            TLIBC_ERR_SET(TLIB_ERR_UNLOCK);
            rc = -1;
        } else if (!closed) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            rc = -1;
        }
    }
    return rc;
}
