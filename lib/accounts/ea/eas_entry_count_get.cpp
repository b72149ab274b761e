/*
 * Reads a stream's attribute count under a read lock, with a temporary stream object to carry the
 * descriptor. An empty file gives 0; a failed lock, stat or header read gives -1.
 */
#include <sys/stat.h>

#include <cstdlib>

#include "ea/ea_internal.h"
#include "tarv/error.h"

int TARVEASEntryCountGet(int fd)
{
    if (fd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    auto *s = static_cast<TARVEASTREAM *>(calloc(1, sizeof(TARVEASTREAM)));
    if (s == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    EASStreamInit(s, fd);
    int ret = -1;
    if (TARVEASLockSet(s, TARV_EAS_LOCK_READ) == 0) {
        struct stat64 st;
        if (fstat64(fd, &st) != 0)
            TLIBC_ERR_SET(TLIB_ERR_READ);
        else if (st.st_size == 0)
            ret = 0;
        else if (EASReadHeader(s) == 0)
            ret = s->header.attrCount;
        // Freeing the object would not release the lock, and the caller's descriptor stays open.
        TARVEASLockSet(s, TARV_EAS_UNLOCKED);
    }
    free(s);
    return ret;
}
