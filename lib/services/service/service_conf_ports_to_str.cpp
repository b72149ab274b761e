/*
 * Renders a linked list of ports as two texts for the caller: the numbers and ranges joined by
 * commas, and the protocol names joined by commas. The head node's protocol bits stand for the
 * whole list, so a node with different bits ends the call with -1. Both texts are built in local
 * storage and copied out once both are known to fit, so a failed call leaves the caller's buffers
 * as they were.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/str.h"

using tarv::service::kProtocolRows;
using tarv::service::kProtocols;

int TLIBServiceConfPortsToStr(const TARV_SERVICE_CONF_PORT *list, char *ports, int cbPorts, char *protocols,
                              int cbProtocols)
{
    if (!TLIBC_CHECK_ARG(nullptr != list) || !TLIBC_CHECK_ARG(nullptr != ports) || !TLIBC_CHECK_ARG(0 < cbPorts) ||
        !TLIBC_CHECK_ARG(nullptr != protocols) || !TLIBC_CHECK_ARG(0 < cbProtocols) ||
        !TLIBC_CHECK_ARG(0 != (list->protocol & (TARV_SERVICE_PROTO_TCP | TARV_SERVICE_PROTO_UDP))))
        return -1;

    // The buffer may move as it grows.
    tarv::MallocPtr<char> text;
    int cbText = 0;
    for (const TARV_SERVICE_CONF_PORT *p = list; p != nullptr; p = p->next) {
        if (p->protocol != list->protocol) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            TARV_LOG(LOG_ERR, "Different protocol in port linked list" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        char item[32];
        if (p->kind == TARV_SERVICE_PORT_RANGE) {
            // A range may be stored either way round: first 90 and last 80 still comes out as
            // "80:90".
            const int low = p->first < p->last ? p->first : p->last;
            const int high = p->first < p->last ? p->last : p->first;
            snprintf(item, sizeof(item), "%s%d:%d", p == list ? "" : ",", low, high);
        } else {
            snprintf(item, sizeof(item), "%s%d", p == list ? "" : ",", p->first);
        }
        if (TLIBCStrCat(tarv::Addr(text), &cbText, item) < 0) {
            TARV_LOG(LOG_ERR, "TLIBCStrCat fail!" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
    }

    char names[16] = "";
    for (int row = 0; row < kProtocolRows; ++row) {
        if (list->protocol & kProtocols[row].bit) {
            if (names[0] != '\0')
                strcat(names, ",");
            strcat(names, kProtocols[row].name);
        }
    }
    // One byte of each buffer is kept for the terminator: "80:90" has five characters, so cbPorts
    // of 6 is enough and 5 is not.
    if (strlen(text.get()) > static_cast<size_t>(cbPorts - 1) || strlen(names) > static_cast<size_t>(cbProtocols - 1)) {
        TLIBC_ERR_SET(TLIB_ERR_RANGE);
        TARV_LOG(LOG_ERR, "input array too small" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    memcpy(ports, text.get(), strlen(text.get()) + 1);
    memcpy(protocols, names, strlen(names) + 1);
    return 0;
}
