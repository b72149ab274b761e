/*
 * Unlinks one space from a list and returns it, or null if it is not there. Nodes are compared by
 * address.
 */
#include "common/log.h"
#include "tarv/space.h"

SPACE_INFO *TARVSpaceSplitFromList(SPACE_INFO **list, SPACE_INFO *space)
{
    if (list == nullptr || space == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return nullptr;
    }
    // Walking the links instead of the nodes lets the head be removed like any other node.
    for (SPACE_INFO **link = list; *link != nullptr; link = &(*link)->next) {
        if (*link == space) {
            *link = space->next;
            space->next = nullptr;
            return space;
        }
    }
    return nullptr;
}
