/*
 * Looks up spaces by reference path through the enumeration, returning 1 when found, 0 when none
 * matches and -1 on failure.
 */
#include "common/log.h"
#include "tarv/space.h"

int TARVSpaceInfoGet(const char *referencePath, SPACE_INFO **list)
{
    if (referencePath == nullptr || list == nullptr || *list != nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    SPACE_FILTER filter{};
    filter.szRefPath = referencePath;
    SPACE_INFO *found = nullptr;
    const int count = TARVSpaceInfoEnum(&filter, &found);
    if (count < 0) {
        TARV_LOG(LOG_DEBUG, "Failed to FILTER space info: %s", referencePath);
        return -1;
    }
    if (count == 0) {
        TARVSpaceInfoListFree(found);
        return 0;
    }
    *list = found;
    // Several matches still return 1, with all of them in the list.
    return 1;
}
