/*
 * Walks the list for the first record matching the filter: 1 with that record, or 0 with null; a
 * caller wanting only the answer passes null for found.
 */
#include "common/log.h"
#include "tarv/space.h"

int TARVSpaceInfoSearch(SPACE_INFO *list, const SPACE_FILTER *filter, SPACE_INFO **found)
{
    if (filter == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    for (SPACE_INFO *space = list; space != nullptr; space = space->next) {
        if (TARVSpaceFilterMatch(filter, space) == 1) {
            if (found != nullptr)
                *found = space;
            return 1;
        }
    }
    if (found != nullptr)
        *found = nullptr;
    return 0;
}
