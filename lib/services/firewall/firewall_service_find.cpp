/*
 * Finds a service by exact, case-sensitive id. The result points into the list, so it must not be
 * freed on its own or used after the list is gone.
 */
#include <cstring>

#include "common/log.h"
#include "tarv/firewall.h"

TARV_FW_SERVICE *TARVFirewallServiceFind(TARV_FW_SERVICE *list, const char *id)
{
    if (list == nullptr || id == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        return nullptr;
    }
    for (; list != nullptr; list = list->next)
        if (strcmp(list->id, id) == 0)
            return list;
    return nullptr;
}
