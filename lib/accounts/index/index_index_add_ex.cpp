/*
 * Decides whether a change belongs in the media index and, if so, which operation is queued for
 * it. Apart from the two O operations, paths are normalised and tested against the indexed
 * libraries before they go to IndexIndexQueueAppend. A return of 0 means queued or nothing to do;
 * -1 is a bad parameter or a failed append.
 */
#include <sys/stat.h>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/index.h"

int TARVIndexIndexAddEx(const char *szPath, const char *szPath2, int op, const char *szPrefix, int prefixFlag)
{
    // Comes before the parameter test: with no media index even a null path gives 0.
    if (TARVIndexMediaIndexIsSupported() != 1)
        return 0;
    const bool rename = op == TARV_MINDEX_RENAME_FILE || op == TARV_MINDEX_RENAME_DIR;
    if (szPath == nullptr || (rename && szPath2 == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (op == TARV_MINDEX_O_UPPER || op == TARV_MINDEX_O_LOWER)
        return IndexIndexQueueAppend(szPath, szPath2, op, szPrefix, prefixFlag);

    char norm1[4096];
    struct stat st{};
    if (op == TARV_MINDEX_REBUILD) {
        const char *p = IndexIndexPathNormalize(szPath, norm1, sizeof norm1);
        if (p == nullptr)
            return 0;
        // A path that cannot be stat'ed is queued as the caller gave it, without the library
        // check.
        if (stat(p, &st) != 0)
            return IndexIndexQueueAppend(szPath, szPath2, op, szPrefix, prefixFlag);
        int inRecycle = 0;
        if (IndexPersonalLibraryCheck(p, &inRecycle) != 1)
            return 0;
        return IndexIndexQueueAppend(p, szPath2, op, szPrefix, prefixFlag);
    }

    const char *p1 = IndexIndexPathNormalize(szPath, norm1, sizeof norm1);
    if (p1 == nullptr)
        return 0;
    int rec1 = 0;
    const int in1 = IndexPersonalLibraryCheck(p1, &rec1);
    if (!rename)
        return in1 == 1 ? IndexIndexQueueAppend(p1, szPath2, op, szPrefix, prefixFlag) : 0;

    char norm2[4096];
    const char *p2 = IndexIndexPathNormalize(szPath2, norm2, sizeof norm2);
    if (p2 == nullptr)
        return 0;
    int rec2 = 0;
    const int in2 = IndexPersonalLibraryCheck(p2, &rec2);
    if (in1 != 1 && in2 != 1)
        return 0;
    // In a rename szPath is the new path and must exist: the disk, not op, tells file from folder,
    // so TARV_MINDEX_RENAME_FILE on a folder is queued as TARV_MINDEX_RENAME_DIR.
    if (stat(p1, &st) != 0)
        return 0;
    const bool dir = S_ISDIR(st.st_mode);
    // Into a recycle bin: the item leaves the index; out of one: it comes back.
    if (in2 == 1 && rec1)
        return IndexIndexQueueAppend(p2, p2, dir ? TARV_MINDEX_DELETE_DIR : TARV_MINDEX_DELETE_FILE, szPrefix,
                                     prefixFlag);
    if (rec2 && in1 == 1)
        return IndexIndexQueueAppend(p1, p2, dir ? TARV_MINDEX_ADD_DIR : TARV_MINDEX_ADD_FILE, szPrefix, prefixFlag);
    return IndexIndexQueueAppend(p1, p2, dir ? TARV_MINDEX_RENAME_DIR : TARV_MINDEX_RENAME_FILE, szPrefix, prefixFlag);
}
