/*
 * Allocates, appends and frees the records of a SPACE_META list; the records come from calloc, so
 * each one starts zeroed and is released with free.
 */
#include <cstdlib>

#include "common/log.h"
#include "tarv/space.h"

SPACE_META *TARVSpaceMetaAlloc(void)
{
    auto *rec = static_cast<SPACE_META *>(calloc(1, sizeof(SPACE_META)));
    if (rec == nullptr)
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
    return rec;
}

int TARVSpaceMetaPush(SPACE_META **list, SPACE_META *record)
{
    if (list == nullptr || record == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    record->next = nullptr;
    // Walking the links themselves makes an empty list no special case and keeps file order.
    SPACE_META **tail = list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = record;
    return 0;
}

void TARVSpaceMetaListFree(SPACE_META *list)
{
    while (list != nullptr) {
        SPACE_META *next = list->next;
        free(list);
        list = next;
    }
}
