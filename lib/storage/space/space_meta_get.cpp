/*
 * Looks up the records of one path through TARVSpaceMetaEnum and turns an empty result into a
 * section-not-found error, leaving *list unwritten on failure.
 */
#include "tarv/error.h"
#include "tarv/space.h"

int TARVSpaceMetaGet(const char *path, SPACE_META **list)
{
    if (path == nullptr || list == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_META_FILTER filter{path, nullptr, nullptr};
    SPACE_META *found = nullptr;
    const int n = TARVSpaceMetaEnum(&filter, &found);
    if (n < 0)
        return -1;
    if (n == 0) {
        TLIBC_ERR_SET(TLIB_ERR_SECTION_NOT_FOUND);
        return -1;
    }
    *list = found;
    return 0;
}
