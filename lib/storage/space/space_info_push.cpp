/*
 * Appends a record to a singly linked list by storing it in the first null link, head included.
 */
#include "common/log.h"
#include "tarv/space.h"

int TARVSpaceInfoPush(SPACE_INFO **list, SPACE_INFO *space)
{
    if (list == nullptr || space == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    SPACE_INFO **tail = list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = space;
    return 0;
}
