/*
 * Builds the display name of the unit that holds a disk and returns the disk's index in that
 * unit's list. The records are walked until one lists the path; its model name and sequence number
 * are then joined with a dash and the maker's prefix is cut off. The result is -1 when no record
 * matches or the name does not fit.
 */
#include <cstdio>
#include <cstring>

#include "tarv/ebox.h"
#include "tarv/error.h"

int EBoxDiskUnitNameFormat(const char *szDiskPath, char *szName, int cbName, EBOX_HOST_INFO *pList)
{
    if (szDiskPath == nullptr || szName == nullptr || cbName <= 0)
        return -1;
    for (EBOX_HOST_INFO *rec = pList; rec != nullptr; rec = rec->pNext) {
        if (rec->pDiskList == nullptr)
            continue;
        int index = TLIBCSzListFind(rec->pDiskList, szDiskPath);
        if (index < 0)
            continue;
        const char *model = rec->handle.ops.UniqueGet != nullptr ? rec->handle.ops.UniqueGet(&rec->handle) : nullptr;
        if (model == nullptr)
            model = EBOX_UNKNOWN_MODEL;
        char full[32];
        int n = snprintf(full, sizeof(full), "%s-%u", model, static_cast<unsigned>(rec->unitSeq));
        // snprintf returns the length it needed, so 32 or more means the text was cut; a shortened
        // name could drop the number that tells units apart.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(full)) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        // The maker's own prefix is not part of the name users see.
        const char *name = full;
        if (strncmp(name, EBOX_MODEL_PREFIX, strlen(EBOX_MODEL_PREFIX)) == 0)
            name += strlen(EBOX_MODEL_PREFIX);
        n = snprintf(szName, static_cast<size_t>(cbName), "%s", name);
        // By now szName may hold cut text, so it is of use only when the result is not -1.
        if (n < 0 || n >= cbName) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        return index;
    }
    return -1;
}
