/*
 * Finds the first record in a list that equals the filter in each field that is set; a NULL field
 * matches anything.
 */
#include <cstring>

#include "tarv/error.h"
#include "tarv/space.h"

int TARVSpaceMetaSearch(const SPACE_META_FILTER *filter, SPACE_META *list, SPACE_META **found)
{
    if (filter == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    for (SPACE_META *m = list; m != nullptr; m = m->next) {
        if (filter->szPath != nullptr && strcmp(filter->szPath, m->szPath) != 0)
            continue;
        if (filter->szDesc != nullptr && strcmp(filter->szDesc, m->szDesc) != 0)
            continue;
        if (filter->szReuseSpaceId != nullptr && strcmp(filter->szReuseSpaceId, m->szReuseSpaceId) != 0)
            continue;
        // The result points into the caller's list and must not be freed separately.
        if (found != nullptr)
            *found = m;
        return 1;
    }
    return 0;
}
