/*
 * Builds an array with one configuration list for each row of the implementation table, closed by
 * an entry of type 0, and frees it by walking to that entry.
 */
#include <cstdlib>

#include "common/log.h"
#include "tarv/virtual_space.h"

int TARVVirtualSpaceConfEnum(VSPACE_CONF **list)
{
    if (list == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const VIRTUAL_SPACE_IMPLEMENT *rows = TARVVirtualSpaceImplementTable();
    int n = 0;
    while (rows[n].type != 0)
        ++n;
    // calloc leaves the terminator {0, NULL}.
    auto *confs = static_cast<VSPACE_CONF *>(calloc(static_cast<size_t>(n) + 1, sizeof(VSPACE_CONF)));
    if (confs == nullptr) {
        TARV_LOG(LOG_ERR, "failed to calloc, errno=%m");
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        confs[i].type = rows[i].type;
        confs[i].pConfList = TARVVirtualSpaceImplementConfGet(rows[i].type);
    }
    *list = confs;
    // Counts table rows, not configurations: with 3 rows this returns 3 and the array has 4
    // entries.
    return n;
}

void TARVVirtualSpaceConfListFree(VSPACE_CONF *list)
{
    if (list == nullptr)
        return;
    for (VSPACE_CONF *c = list; c->type != 0; ++c)
        TARVVirtualSpaceImplementConfFree(c->type, c->pConfList);
    free(list);
}
